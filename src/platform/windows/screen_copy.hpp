#pragma once
// The two ways of copying a display's pixels into one of the capturer's buffers (4 bytes per pixel,
// B G R X, rows `width * 4` bytes apart): Desktop Duplication, which reads the compositor's own
// image and costs little, and GDI, which works everywhere (remote sessions, systems or drivers
// without duplication) but reads the screen through the display driver each time.
#include "base/result.hpp"
#include "platform/rect.hpp"
#include "platform/windows/change_wait.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::win {

class ScreenCopy {
 public:
  virtual ~ScreenCopy() = default;
  // Copies `display` into `into`, resized to fit.
  virtual Result<> copy(Rect display, std::vector<std::uint8_t>& into) = 0;
  // Whether a new image came since the last copy or look, waiting up to `wait` for one. A copy
  // that cannot tell (GDI) answers `image`.
  virtual Seen look(std::chrono::milliseconds) { return Seen::image; }
  // Where the images taken since the last call changed (DirtyArea::take); none when it cannot
  // tell (GDI).
  virtual std::optional<std::vector<Rect>> takeDirty() { return std::nullopt; }
};

std::unique_ptr<ScreenCopy> createGdiCopy();
// Null when Desktop Duplication cannot serve `display` (no Direct3D device, no such output, a
// rotated output, or the system refuses to duplicate it).
std::unique_ptr<ScreenCopy> createDuplicationCopy(Rect display);

}  // namespace platform::win
