#pragma once
// A clock that moves only when the test moves it, for the program's rules in time.
#include "core/clock.hpp"

#include <chrono>

struct ManualClock {
  TimePoint t = TimePoint{} + std::chrono::hours(1);
  Now now() {
    return [this] { return t; };
  }
};
