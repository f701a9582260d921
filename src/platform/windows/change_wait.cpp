#include "platform/windows/change_wait.hpp"

#include <algorithm>

namespace platform::win {

bool ChangeWait::look(std::chrono::milliseconds wait) {
  if (pending_) return true;
  const auto now = now_();
  if (now >= nextLayout_) {
    nextLayout_ = now + layoutEvery;
    if (layoutMoved_()) pending_ = true;
  }
  if (!pending_ && look_(wait) != Seen::nothing) pending_ = true;
  return pending_;
}

bool ChangeWait::changed() { return look(std::chrono::milliseconds(0)); }

bool ChangeWait::waitChanged(Clock::time_point deadline) {
  for (;;) {
    if (woken_.exchange(false)) return changed();
    const auto now = now_();
    if (now >= deadline) return changed();
    // Up to the deadline, and back in time for the layout's comparison.
    const auto until = std::min(deadline, std::max(nextLayout_, now));
    const auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(until - now), slice);
    if (look(wait)) return true;
  }
}

}  // namespace platform::win
