#pragma once
#include <mutex>
#include <string>
#include <unordered_map>

#include "clock.hpp"

namespace signalserver {

// A token bucket per client address: up to perMinute requests at once, refilled evenly over a
// minute. perMinute 0 lets everything through.
class RateLimiter {
 public:
  explicit RateLimiter(unsigned perMinute) : perMinute_(perMinute) {}

  bool allow(const std::string& address, TimePoint now);
  // Forgets addresses whose bucket has filled up again; they would start full anyway.
  void sweep(TimePoint now);

 private:
  struct Bucket {
    double tokens;
    TimePoint at;
  };
  double refilled(const Bucket& b, TimePoint now) const;

  unsigned perMinute_;
  std::mutex mu_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace signalserver
