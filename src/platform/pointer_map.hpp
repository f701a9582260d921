#pragma once
// Where a normalised pointer position lands on the virtual desktop. Pure arithmetic, shared by
// the platform layers; double precision throughout.
#include "platform/rect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace platform {

struct DesktopPoint {
  double x = 0;
  double y = 0;
};

// (x, y) are clamped to 0..1; 0 is the display's first pixel column or row and 1 its last.
inline DesktopPoint pointerPixel(Rect display, double x, double y) {
  const double fx = std::min(std::max(x, 0.0), 1.0);
  const double fy = std::min(std::max(y, 0.0), 1.0);
  return {display.left + (display.right - display.left - 1) * fx,
          display.top + (display.bottom - display.top - 1) * fy};
}

// The pixel as a whole pixel of a desktop that is more than one pixel each way, else nothing.
struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};
inline std::optional<PixelPoint> desktopPixel(DesktopPoint p, Rect desktop) {
  if (desktop.width() <= 1 || desktop.height() <= 1) return std::nullopt;
  return PixelPoint{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
}

// The point in the 0..65535 absolute range spanning the whole desktop, as absolute pointer moves
// over a virtual desktop expect; nothing for a desktop of one pixel or less either way. Windows
// takes a coordinate N to the pixel floor(N * width / 65536) from the desktop's edge, so N aims at
// the centre of the pixel nearest to the point: aiming at its edge, as N = x * 65535 / (width - 1)
// does, lands one pixel short for some pixels near the left and top edges.
inline std::optional<PixelPoint> absolutePointer(DesktopPoint p, Rect desktop) {
  const double vw = desktop.width(), vh = desktop.height();
  if (vw <= 1 || vh <= 1) return std::nullopt;
  // A whole `at` is that pixel's centre (pointerPixel's 0 and 1 are the first and last pixels'
  // centres); in between it moves along, so it lands in the pixel nearest to it.
  const auto axis = [](double at, double origin, double size) {
    const double n = std::floor((at - origin + 0.5) * 65536 / size);
    return static_cast<std::int32_t>(std::min(std::max(n, 0.0), 65535.0));
  };
  return PixelPoint{axis(p.x, desktop.left, vw), axis(p.y, desktop.top, vh)};
}

}  // namespace platform
