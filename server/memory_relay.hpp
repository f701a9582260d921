#pragma once
#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "relay.hpp"

namespace signalserver {

// Presence and queues in this process's memory, split into shards so that polls of different
// clients rarely wait for each other.
class MemoryRelay final : public Relay {
 public:
  Result<std::vector<Message>> poll(const std::string& id, const PollClaim& claim,
                                    TimePoint now) override;
  Result<PushOutcome> push(const std::string& to, Message m, TimePoint now) override;
  Result<std::vector<bool>> online(const std::vector<std::string>& ids, TimePoint now) override;
  void sweep(TimePoint now) override;
  void touch(const std::string& id, TimePoint now) override;
  void onArrival(std::function<void(const std::string& id)> arrived) override {
    arrived_ = std::move(arrived);
  }

 private:
  struct Queued {
    Message m;
    TimePoint expires;
    std::size_t bytes;
  };
  struct Box {
    TimePoint lastPoll;
    bool polled = false;
    std::string claim;  // the held poll whose looks may take the queue (PollClaim)
    std::deque<Queued> queue;
    std::size_t bytes = 0;
    struct Share {
      std::size_t count = 0, bytes = 0;
    };
    std::unordered_map<std::string, Share> bySender;  // what each sender has in the queue

    bool isOnline(TimePoint now) const;
    void dropExpired(TimePoint now);
    void dropFront();
  };
  struct Shard {
    std::mutex mu;
    std::unordered_map<std::string, Box> boxes;
  };

  Shard& shardOf(const std::string& id);
  // push without the arrival: under the shard's lock.
  PushOutcome queue(const std::string& to, Message m, TimePoint now);

  std::array<Shard, 16> shards_;
  std::function<void(const std::string&)> arrived_;
};

}  // namespace signalserver
