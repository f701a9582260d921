#pragma once
// A PNG file's picture as the 0xAARRGGBB pixels that X11 window icons carry.
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned long> argb;  // row by row, not premultiplied
};

// Nothing when `png` is not a PNG file that can be decoded.
std::optional<Pixels> decodePNG(const std::string& png);

}  // namespace platform
