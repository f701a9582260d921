#pragma once
// One direction of an emulated link, as a home or office uplink behaves: packets wait in the
// router's queue (dropped at its tail when it is full), leave one after another at the link's
// rate, arrive a fixed one-way delay later, and a share of them is lost on the way. Pure, with
// the clock handed in, so that a test drives it.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

struct LinkProfile {
  double bitsPerSecond = 0;    // 0: no limit
  std::int64_t delayUs = 0;    // one way
  double loss = 0;             // share of packets lost on the way, 0..1
  std::size_t queueBytes = 0;  // the router's queue; 0: no limit
};

class LinkQueue {
 public:
  // `random` gives numbers in [0, 1): a packet is lost when it gives less than the profile's loss.
  LinkQueue(LinkProfile profile, std::function<double()> random)
      : p_(profile), random_(std::move(random)) {}

  // A packet handed to the link at `nowUs`; false when the router's queue has no room for it.
  bool offer(std::string packet, std::int64_t nowUs);
  // When the next packet arrives at the other end; -1 when none is on its way.
  std::int64_t nextArrival() const;
  // The packets that have arrived by `nowUs`, in order, handed to `deliver`.
  void arrive(std::int64_t nowUs, const std::function<void(const std::string&)>& deliver);

  // Packets so far: lost on the way, and dropped at the queue's tail.
  std::uint64_t lost = 0, dropped = 0;

 private:
  struct InFlight {
    std::int64_t sentUs;     // its last bit has left the router
    std::int64_t arrivesUs;  // and reaches the other end
    bool lost;
    std::string bytes;
  };
  // Bytes still waiting in the router, or being sent, at `nowUs`.
  std::size_t queued(std::int64_t nowUs) const;

  LinkProfile p_;
  std::function<double()> random_;
  std::deque<InFlight> flight_;
  std::int64_t busyUntilUs_ = 0;
};
