#include "desktop_frame.hpp"

#include <algorithm>
#include <random>

namespace {

void fill(DesktopFrame& f, int x0, int y0, int w, int h, std::uint32_t rgb) {
  for (int y = std::max(0, y0); y < std::min(f.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(f.width, x0 + w); ++x) {
      std::uint8_t* p = f.bytes.data() + y * f.stride + x * 4;
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
      p[3] = 0;
    }
}

// Lines of "words": glyph cells of 7 × 12 pixels with random dark strokes, as small text renders.
void text(DesktopFrame& f, std::mt19937& rng, int x0, int y0, int w, int h) {
  for (int line = y0; line + 12 < y0 + h; line += 18) {
    int x = x0 + 8;
    const int end = x0 + w - 8 - static_cast<int>(rng() % (w / 3));
    while (x + 7 < end) {
      const int word = 2 + rng() % 8;
      for (int c = 0; c < word && x + 7 < end; ++c, x += 7)
        for (int s = 0; s < 9; ++s) {
          const int gx = x + rng() % 6, gy = line + rng() % 11;
          fill(f, gx, gy, 1 + rng() % 2, 1 + rng() % 2, 0x202020 + (rng() % 0x40) * 0x010101);
        }
      x += 7;
    }
  }
}

}  // namespace

DesktopFrame makeDesktopFrame(unsigned seed) {
  DesktopFrame f;
  f.bytes.assign(f.stride * f.height, 0);
  std::mt19937 rng(seed);
  fill(f, 0, 0, 1920, 1080, 0x2D5F8B);   // wallpaper
  fill(f, 0, 1040, 1920, 40, 0x202428);  // task bar
  for (int i = 0; i < 12; ++i) fill(f, 8 + i * 48, 1046, 32, 28, 0x3A7BD5 + i * 0x0A0A00);
  // An editor window full of text.
  fill(f, 60, 40, 1100, 900, 0xF0F0F0);
  fill(f, 60, 40, 1100, 32, 0x3C3F41);
  fill(f, 80, 90, 1060, 830, 0xFFFFFF);
  text(f, rng, 80, 90, 1060, 830);
  // A picture viewer: smooth gradients with grain, like a photo.
  fill(f, 1200, 120, 680, 520, 0xE8E8E8);
  for (int y = 160; y < 620; ++y)
    for (int x = 1220; x < 1860; ++x) {
      std::uint8_t* p = f.bytes.data() + y * f.stride + x * 4;
      const int n = static_cast<int>(rng() % 24) - 12;
      p[0] = static_cast<std::uint8_t>(std::clamp(60 + (x - 1220) / 4 + n, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(90 + (y - 160) / 3 + n, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(200 - (x + y - 1380) / 8 + n, 0, 255));
    }
  // A dialog with a little text and buttons.
  fill(f, 1250, 700, 520, 260, 0xFAFAFA);
  fill(f, 1250, 700, 520, 30, 0x3C3F41);
  text(f, rng, 1260, 740, 500, 120);
  fill(f, 1560, 900, 90, 32, 0x3A7BD5);
  fill(f, 1660, 900, 90, 32, 0xDDDDDD);
  return f;
}
