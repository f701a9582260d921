#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "pg_listener.hpp"
#include "pg_pool.hpp"
#include "relay.hpp"

namespace signalserver {

// Presence and queues in PostgreSQL, so that a message sent through one server node is handed
// over by a poll at any other. Times are the database's clock, which every node shares; the time
// points passed in go unused.
//
// Presence is written in batches: a poll writes its identity's presence itself only when the row
// is missing or older than a few seconds (whichever node wrote it), so a device is online
// everywhere from its first poll; later polls are only collected, and flush() writes them
// together about once a second.
//
// Arrivals go between nodes as notifications (pg_listener.hpp), heard over a connection of the
// relay's own to `url`, the pool's database.
class PgRelay final : public Relay {
 public:
  // The pool must already have the schema (upgradeSchema).
  PgRelay(std::shared_ptr<PgPool> pool, std::string url);

  Result<std::vector<Message>> poll(const std::string& id, const PollClaim& claim,
                                    TimePoint now) override;
  Result<PushOutcome> push(const std::string& to, Message m, TimePoint now) override;
  Result<std::vector<bool>> online(const std::vector<std::string>& ids, TimePoint now) override;
  void sweep(TimePoint now) override;
  void flush(TimePoint now) override;
  void touch(const std::string& id, TimePoint now) override;
  void onArrival(std::function<void(const std::string& id)> arrived) override;
  bool reportsArrivals() const override { return listener_ && listener_->listening(); }

 private:
  std::shared_ptr<PgPool> pool_;
  std::mutex mu_;
  std::unordered_set<std::string> pending_;  // polled since the last flush
  std::string url_;
  std::unique_ptr<PgListener> listener_;
};

}  // namespace signalserver
