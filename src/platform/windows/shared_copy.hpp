#pragma once
// One Desktop Duplication per display for the whole process. Windows lets a process duplicate an
// output once: the capture loop of a second session showing the same display would be refused
// and fall back to GDI. Instead each loop gets a handle of its own on the one duplication; the
// handle knows which images its loop has not captured yet and gathers their dirty area, and the
// duplication is used by one loop at a time. Pure over ScreenCopy, so a test drives it with fakes.
#include "platform/windows/screen_copy.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::win {

class CopyShare {
 public:
  // Opens a new duplication of a display; null when it cannot.
  using Make = std::function<std::unique_ptr<ScreenCopy>(Rect)>;

  explicit CopyShare(Make make) : make_(std::move(make)) {}

  // A handle on the duplication of `display`, opened when no handle holds one that still works;
  // null when none can be opened. The duplication closes with its last handle.
  std::unique_ptr<ScreenCopy> open(Rect display);

  struct Source;

 private:
  Make make_;
  std::mutex mu_;
  std::vector<std::weak_ptr<Source>> sources_;
};

}  // namespace platform::win
