#pragma once
#include <chrono>
#include <functional>

namespace signalserver {

// Presence, expiry and rate limits are measured on a monotonic clock; tests inject their own.
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Now = std::function<TimePoint()>;

inline Now systemNow() {
  return [] { return Clock::now(); };
}

}  // namespace signalserver
