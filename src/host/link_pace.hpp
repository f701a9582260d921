#pragma once
// How much of the screen stream may be on its way to the page at once, learnt from what the page
// says it received. The channel's own buffer only tells what has not yet left this computer; the
// transport then hands whatever its window allows to the network, where a slow link's router
// queues it. Counting from our send to the page's receipt covers all of that, so limiting it to
// the measured rate times the shortest round trip, plus a margin, keeps the link busy while the
// picture in flight stays a fraction of a second old.
#include <chrono>
#include <cstdint>
#include <deque>

class LinkPace {
 public:
  using Clock = std::chrono::steady_clock;

  // Before anything is measured: room for a few tiles.
  static constexpr std::uint64_t initialAllowed = 65536;
  // Never less than this, so a slow link still takes a tile or two at once.
  static constexpr std::uint64_t floorAllowed = 16384;
  // What is allowed beyond one round trip's worth: the queue the stream may build.
  static constexpr std::chrono::milliseconds margin{60};

  // `bytes` went to the screen channel at `now`.
  void sent(std::uint64_t bytes, Clock::time_point now);
  // The page reports `total` bytes received since the channel opened.
  void received(std::uint64_t total, Clock::time_point now);

  std::uint64_t inFlight() const { return sent_ > acked_ ? sent_ - acked_ : 0; }
  std::uint64_t allowed() const;
  // Whether more may go out, using up to `share` of what is allowed.
  bool room(double share = 1) const { return inFlight() < allowed() * share; }

  // Bytes a second the page received, the highest of the last two seconds; 0 until measured.
  double rate() const { return rate_; }
  // The shortest time from a send to its receipt seen lately; zero until measured.
  Clock::duration minRoundTrip() const { return minRtt_; }

 private:
  struct Mark {
    std::uint64_t total;
    Clock::time_point at;
  };
  struct Sample {
    double rate;
    Clock::time_point at;
  };

  std::uint64_t sent_ = 0;
  std::uint64_t acked_ = 0;
  std::deque<Mark> sends_;    // running send totals not yet received, oldest first
  std::deque<Mark> acks_;     // receipts of the last rate window, plus one older as its base
  std::deque<Sample> rates_;  // rate samples of the last two seconds
  double rate_ = 0;
  Clock::duration minRtt_{};
  Clock::time_point minRttAt_{};
};
