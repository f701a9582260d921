#pragma once
#include <cstdint>

namespace platform {

// A rectangle of pixels, right and bottom exclusive. Display rectangles are in root-window
// (virtual-desktop) pixels; tile rectangles are relative to the captured image.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  bool empty() const { return !(left < right && top < bottom); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace platform
