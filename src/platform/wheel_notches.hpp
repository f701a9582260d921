#pragma once
// Wheel amounts arrive in Windows wheel units, where 120 is one notch and smooth devices send
// fractions of it. Systems that only know whole notches (X11 buttons 4 to 7) turn a stream of
// amounts into notches, carrying the remainder into the next event so that slow smooth scrolling
// still adds up.
#include <cstdint>

namespace platform {

class WheelNotches {
 public:
  static constexpr int unit = 120;
  // One event never turns into more notches than this: an absurd amount from the network would
  // otherwise keep the input thread clicking for minutes.
  static constexpr int maxPerEvent = 60;

  // Whole notches for `amount` (negative: the other way); the remainder is kept.
  int add(int amount) {
    const std::int64_t total = static_cast<std::int64_t>(rest_) + amount;
    std::int64_t n = total / unit;  // toward zero, so the remainder keeps the sign of the total
    rest_ = static_cast<int>(total % unit);
    if (n > maxPerEvent) n = maxPerEvent;
    if (n < -maxPerEvent) n = -maxPerEvent;
    return static_cast<int>(n);
  }

 private:
  int rest_ = 0;
};

}  // namespace platform
