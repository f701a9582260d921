#pragma once
// Whether the screen changed, as Desktop Duplication tells it: AcquireNextFrame answers "nothing
// new" (a time-out, or an image whose LastPresentTime is 0: only the pointer moved), a new image,
// or a failure. This turns those answers, and a comparison of the display layout once a second,
// into the capturer's changed, waitChanged and wake, so that a still screen costs neither a copy
// nor a compare. Pure: the duplication, the layout and the clock are handed in, so a test drives
// it with fakes.
#include <atomic>
#include <chrono>
#include <functional>

namespace platform::win {

enum class Seen {
  nothing,  // no new image within the time given
  image,    // a new image, already taken into the duplication's readable copy
  failed,   // the duplication failed or is gone (a mode change, the secure desktop)
};

class ChangeWait {
 public:
  using Clock = std::chrono::steady_clock;
  // Waits up to the given time for a new image; 0 only looks.
  using Look = std::function<Seen(std::chrono::milliseconds)>;

  // How long one wait in the duplication lasts at most: AcquireNextFrame cannot be interrupted, so
  // a wake is noticed within this.
  static constexpr std::chrono::milliseconds slice{50};
  // Displays added, removed or moved elsewhere change no image of this one.
  static constexpr std::chrono::seconds layoutEvery{1};

  ChangeWait(Look look, std::function<bool()> layoutMoved,
             std::function<Clock::time_point()> now = Clock::now)
      : look_(std::move(look)), layoutMoved_(std::move(layoutMoved)), now_(std::move(now)) {}

  // Whether anything changed since the last taken(): a look that does not wait, and the layout when
  // its second is up. What was seen stays seen until taken.
  bool changed();
  // Waits in slices until a change, `deadline` or a wake, and answers as changed() then would.
  bool waitChanged(Clock::time_point deadline);
  // From any thread: ends a waitChanged under way, or the next one, within one slice.
  void wake() { woken_ = true; }
  // A capture took the screen and the layout as they are now.
  void taken() { pending_ = false; }

 private:
  bool look(std::chrono::milliseconds wait);

  Look look_;
  std::function<bool()> layoutMoved_;
  std::function<Clock::time_point()> now_;
  Clock::time_point nextLayout_{};
  bool pending_ = false;
  std::atomic<bool> woken_{false};
};

}  // namespace platform::win
