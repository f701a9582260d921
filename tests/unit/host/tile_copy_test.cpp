// Copies within the page's picture: finding what moved, carrying a copy out, and its message.
#include "host/tile_copy.hpp"
#include "host/tiles.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using platform::Frame;
using platform::Rect;

namespace {

struct Picture {
  Picture(int w, int h) : w(w), h(h), bytes(static_cast<std::size_t>(w) * h * 4) {}
  Frame frame() const { return {bytes.data(), w, h, static_cast<std::size_t>(w) * 4}; }
  void paint(const std::function<std::uint32_t(int x, int y)>& colour) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t c = colour(x, y);
        std::memcpy(&bytes[(static_cast<std::size_t>(y) * w + x) * 4], &c, 4);
      }
  }
  int w, h;
  std::vector<std::uint8_t> bytes;
};

// Lines of text 17 pixels high with a blank gap: glyph-like strokes, a few lines alike (as a
// column of equal lines would be), so that the probe row alone matches under several shifts.
std::uint32_t text(int x, int line, int row) {
  if (row >= 13) return 0xFFFFFF;
  return (x * 7 + line % 5 * 13 + row * 3) % 11 < 3 ? 0x202020 : 0xFFFFFF;
}

std::uint32_t photo(int x, int y) {
  return static_cast<std::uint32_t>((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF;
}

// A terminal scrolled by one line: the copy takes what the page has one line lower, and only the
// new line at the bottom is left to send.
TEST(FindCopy, AScrolledTerminalCopiesFromOneLineLower) {
  Picture shown(512, 512), cur(512, 512);
  shown.paint([](int x, int y) { return text(x, y / 17, y % 17); });
  cur.paint([](int x, int y) { return y >= 493 ? 0x0000FF : text(x, (y + 17) / 17, (y + 17) % 17); });
  const Rect tile{256, 256, 512, 512};
  const Rect box = changedBox(shown.frame(), cur.frame(), tile);
  const std::optional<TileCopy> c = findCopy(shown.frame(), cur.frame(), box);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->to, (Rect{256, 256, 512, 493}));
  EXPECT_EQ(c->fromX, 256);
  EXPECT_EQ(c->fromY, 273);
  applyCopy(shown.bytes.data(), 512 * 4, *c);
  EXPECT_EQ(changedBox(shown.frame(), cur.frame(), tile), (Rect{256, 480, 512, 512}));
}

// A window of photo content moved 19 pixels right over a flat background: the copy takes it from
// where it was, reaching into the tile beside; the strip it left stays to be sent.
TEST(FindCopy, AMovedWindowCopiesFromWhereItWas) {
  const auto scene = [](int left) {
    return [left](int x, int y) {
      return x >= left && x < left + 300 && y >= 20 && y < 220 ? photo(x - left, y) : 0x336699u;
    };
  };
  Picture shown(768, 256), cur(768, 256);
  shown.paint(scene(200));
  cur.paint(scene(219));
  const Rect tile{256, 0, 512, 256};
  const std::optional<TileCopy> c = findCopy(shown.frame(), cur.frame(), changedBox(shown.frame(), cur.frame(), tile));
  ASSERT_TRUE(c);
  // The background rows above and below, on the 16-pixel grid, match shifted as well.
  EXPECT_EQ(c->to, (Rect{256, 16, 512, 224}));
  EXPECT_EQ(c->fromX, 256 - 19);
  EXPECT_EQ(c->fromY, 16);
  applyCopy(shown.bytes.data(), 768 * 4, *c);
  EXPECT_TRUE(changedBox(shown.frame(), cur.frame(), tile).empty());
}

// New content, a box too small, or a change that only shifts a single colour: no copy.
TEST(FindCopy, NothingThatMovedNoCopy) {
  Picture shown(256, 256), cur(256, 256);
  shown.paint(photo);
  cur.paint([](int x, int y) { return photo(x + 1000, y + 1000); });
  const Rect tile{0, 0, 256, 256};
  EXPECT_FALSE(findCopy(shown.frame(), cur.frame(), tile));
  cur.paint([](int x, int y) { return photo(x, y + 5); });
  EXPECT_TRUE(findCopy(shown.frame(), cur.frame(), tile));
  EXPECT_FALSE(findCopy(shown.frame(), cur.frame(), {0, 0, 32, 32})) << "under copyMinPixels";
  shown.paint([](int, int) { return 0x112233u; });
  cur.paint([](int, int) { return 0x445566u; });
  EXPECT_FALSE(findCopy(shown.frame(), cur.frame(), tile));
}

// Overlapping source and destination, either way: the result is the source as it was.
TEST(ApplyCopy, ReadsTheSourceAsItWasBeforeWriting) {
  for (const int dy : {-5, 5}) {
    for (const int dx : {-3, 0, 3}) {
      Picture p(64, 64);
      p.paint(photo);
      const Picture before = p;
      const TileCopy c{{10, 10, 40, 40}, 10 + dx, 10 + dy};
      applyCopy(p.bytes.data(), 64 * 4, c);
      for (int y = 10; y < 40; ++y)
        ASSERT_EQ(0, std::memcmp(&p.bytes[(y * 64 + 10) * 4], &before.bytes[((y + dy) * 64 + 10 + dx) * 4], 30 * 4))
            << dx << "," << dy << " row " << y;
    }
  }
}

TEST(CopyMessage, IsKindThreeThenSixLittleEndianNumbers) {
  const auto m = copyMessage({{0x0102, 0x0304, 0x0102 + 0x0100, 0x0304 + 0x40}, 0x0506, 0x0708});
  EXPECT_EQ(std::vector<std::uint8_t>(m.begin(), m.end()),
            (std::vector<std::uint8_t>{3, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x00, 0x01, 0x40, 0x00}));
}

}  // namespace
