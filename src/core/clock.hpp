#pragma once
// The program's rules in time (a grant's 120 s, a prompt's 60 s, a session's 40 s to connect) are
// measured on one monotonic clock, which tests replace with one they move by hand.
#include <chrono>
#include <functional>

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Now = std::function<TimePoint()>;

inline Now systemNow() {
  return [] { return Clock::now(); };
}
