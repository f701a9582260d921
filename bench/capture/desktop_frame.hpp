#pragma once
// A synthetic desktop for the benchmarks: flat wallpaper and window areas, text-like detail, and a
// photo-like gradient, in the proportions of an office screen.
#include <cstdint>
#include <vector>

struct DesktopFrame {
  int width = 1920, height = 1080;
  std::size_t stride = 1920 * 4;
  std::vector<std::uint8_t> bytes;  // BGRX
};

DesktopFrame makeDesktopFrame(unsigned seed);
