#include "host/tiles.hpp"
#include "result_assert.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

using platform::Frame;
using platform::Rect;

namespace {

// A BGRX image owned by the test, with a stride that may be wider than its rows.
struct Image {
  Image(int w, int h, std::size_t stride) : w(w), h(h), stride(stride), bytes(stride * h, 0) {}
  Frame frame() const { return Frame{bytes.data(), w, h, stride}; }
  std::uint8_t* at(int x, int y) { return bytes.data() + y * stride + x * 4; }
  int w, h;
  std::size_t stride;
  std::vector<std::uint8_t> bytes;
};

TEST(TileGrid, CutsTheImageInRowOrder) {
  const auto t = tileGrid(1920, 1080);
  ASSERT_EQ(t.size(), 40u);  // 8 × 5
  EXPECT_EQ(t[0], (Rect{0, 0, 256, 256}));
  EXPECT_EQ(t[1], (Rect{256, 0, 512, 256}));
  EXPECT_EQ(t[7], (Rect{1792, 0, 1920, 256}));  // last column: 128 wide
  EXPECT_EQ(t[8], (Rect{0, 256, 256, 512}));
  EXPECT_EQ(t[39], (Rect{1792, 1024, 1920, 1080}));  // last row: 56 high
}

TEST(TileGrid, CountsAtTheEdges) {
  const struct {
    int w, h;
    std::size_t tiles;
  } cases[] = {{256, 256, 1}, {257, 256, 2}, {1, 1, 1},
               {255, 513, 3}, {0, 100, 0},   {3840, 2160, 135}};
  for (const auto& c : cases) EXPECT_EQ(tileGrid(c.w, c.h).size(), c.tiles) << c.w << "x" << c.h;
}

// One changed byte makes exactly the tile holding it differ, whatever the strides of the images.
TEST(TileEqual, OneChangedPixelMarksOnlyItsTile) {
  const struct {
    int x, y;
    int byte;  // 0..3: B, G, R, and the fourth byte, compared too
    std::size_t tile;
  } cases[] = {{0, 0, 0, 0},     {255, 0, 1, 0},      {256, 0, 2, 1},
               {255, 255, 3, 0}, {256, 256, 0, 9},    {1919, 0, 0, 7},
               {0, 1079, 0, 32}, {1919, 1079, 2, 39}, {700, 300, 1, 10}};
  Image prev(1920, 1080, 1920 * 4), cur(1920, 1080, 1920 * 4 + 64);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x)
      for (int b = 0; b < 4; ++b)
        prev.at(x, y)[b] = cur.at(x, y)[b] = static_cast<std::uint8_t>(x * 7 + y * 3 + b);
  const auto tiles = tileGrid(1920, 1080);
  for (const auto& c : cases) {
    std::uint8_t& byte = cur.at(c.x, c.y)[c.byte];
    byte ^= 0x01;
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < tiles.size(); ++i)
      if (!tileEqual(prev.frame(), cur.frame(), tiles[i].left, tiles[i].top, tiles[i].right,
                     tiles[i].bottom))
        differing.push_back(i);
    EXPECT_EQ(differing, std::vector<std::size_t>{c.tile}) << c.x << "," << c.y;
    byte ^= 0x01;
  }
}

// The box of a tile where two images differ covers every changed pixel, on the 16-pixel grid and
// within the tile; equal tiles give an empty box.
TEST(ChangedBox, CoversTheChangedPixelsOnTheSixteenPixelGrid) {
  const struct {
    std::vector<std::pair<int, int>> changed;  // pixels, in the tile 256..512 × 0..256
    Rect box;
  } cases[] = {
      {{}, {}},
      {{{256, 0}}, {256, 0, 272, 16}},
      {{{300, 40}}, {288, 32, 304, 48}},
      {{{300, 40}, {260, 100}}, {256, 32, 304, 112}},
      {{{511, 255}}, {496, 240, 512, 256}},
      {{{256, 0}, {511, 255}}, {256, 0, 512, 256}},
  };
  Image a(600, 300, 600 * 4), b(600, 300, 600 * 4 + 32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 600; ++x)
      for (int k = 0; k < 4; ++k) a.at(x, y)[k] = b.at(x, y)[k] = static_cast<std::uint8_t>(x + y + k);
  for (const auto& c : cases) {
    Image changed = b;
    // Pixels beside the tile change too: they are not its business.
    changed.at(255, 10)[0] ^= 1;
    changed.at(512, 10)[0] ^= 1;
    for (auto [x, y] : c.changed) changed.at(x, y)[3] ^= 1;  // even the fourth byte counts
    EXPECT_EQ(changedBox(a.frame(), changed.frame(), {256, 0, 512, 256}), c.box) << c.changed.size();
  }
  // Cut to a tile at the image's edge.
  Image changed = b;
  changed.at(599, 299)[1] ^= 1;
  EXPECT_EQ(changedBox(a.frame(), changed.frame(), {512, 256, 600, 300}), (Rect{592, 288, 600, 300}));
}

// A dirty rectangle counts for a tile when they share a pixel; right and bottom are exclusive.
TEST(TouchesAny, ARectangleMeetsTheTilesItSharesAPixelWith) {
  const std::vector<platform::Rect> grid = tileGrid(600, 300);  // 3 × 2 tiles
  const struct {
    std::vector<platform::Rect> dirty;
    std::vector<std::size_t> tiles;
  } cases[] = {
      {{}, {}},
      {{{0, 0, 1, 1}}, {0}},
      {{{255, 255, 257, 257}}, {0, 1, 3, 4}},
      {{{256, 0, 512, 256}}, {1}},
      {{{0, 256, 600, 257}}, {3, 4, 5}},
      {{{10, 10, 20, 20}, {520, 280, 521, 281}}, {0, 5}},
      {{{300, 0, 300, 300}}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> met;
    for (std::size_t i = 0; i < grid.size(); ++i)
      if (touchesAny(c.dirty, grid[i])) met.push_back(i);
    EXPECT_EQ(met, c.tiles) << c.dirty.size();
  }
}

struct Decoded {
  int w = 0, h = 0;
};
Decoded decode(std::span<const std::uint8_t> jpeg) {
  tjhandle tj = tjInitDecompress();
  Decoded out;
  int sub = 0, cs = 0;
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &out.w, &out.h, &sub, &cs) != 0) out = {};
  tjDestroy(tj);
  return out;
}

TEST(EncodeTile, WritesTheHeaderAndAJpegOfTheTileSize) {
  Image img(1920, 1080, 1920 * 4);
  platform::JpegEncoder enc;
  const struct {
    Rect tile;
    std::uint8_t header[5];
  } cases[] = {{{0, 0, 256, 256}, {1, 0, 0, 0, 0}},
               {{1792, 1024, 1920, 1080}, {1, 0x00, 0x07, 0x00, 0x04}},
               {{512, 256, 768, 512}, {1, 0x00, 0x02, 0x00, 0x01}}};
  for (const auto& c : cases) {
    TileMessage msg;
    ASSERT_TRUE(succeeded(encodeTile(enc, img.frame(), c.tile, msg)));
    ASSERT_GT(msg.bytes.size(), tileHeader);
    EXPECT_TRUE(std::equal(c.header, c.header + 5, msg.bytes.begin()));
    const Decoded dec = decode(msg.bytes.subspan(tileHeader));
    EXPECT_EQ(dec.w, c.tile.width());
    EXPECT_EQ(dec.h, c.tile.height());
    EXPECT_EQ(msg.quality, 72);  // a flat tile is small at the first quality
  }
}

// Each rung is tried only when the one before came out larger than the target; the last rung
// goes out whatever its size. Noise gives sizes far apart enough to place targets between rungs.
TEST(EncodeTile, QualityLadderStepsDownUntilTheTileFits) {
  Image img(256, 256, 256 * 4);
  std::mt19937 rng(7);
  for (auto& b : img.bytes) b = static_cast<std::uint8_t>(rng());
  platform::JpegEncoder enc;
  std::size_t size[101] = {};
  for (int q : qualityLadder) {
    std::span<std::uint8_t> out;
    ASSERT_TRUE(succeeded(enc.encode(img.frame(), {0, 0, 256, 256}, q, tileHeader, out)));
    size[q] = out.size();
  }
  ASSERT_GT(size[72], size[45]);
  ASSERT_GT(size[45], size[20]);
  const struct {
    std::size_t target;
    int quality;
  } cases[] = {{size[72], 72}, {size[72] - 1, 45}, {size[45], 45}, {size[45] - 1, 20}, {100, 20}};
  for (const auto& c : cases) {
    TileMessage msg;
    ASSERT_TRUE(succeeded(encodeTile(enc, img.frame(), {0, 0, 256, 256}, msg, c.target)));
    EXPECT_EQ(msg.quality, c.quality) << "target " << c.target;
    EXPECT_EQ(msg.bytes.size(), size[c.quality]);
    EXPECT_EQ(msg.bytes[0], 1);
  }
}

TEST(EncodeTile, RefusesATileOutsideTheImage) {
  Image img(100, 100, 400);
  platform::JpegEncoder enc;
  TileMessage msg;
  EXPECT_FALSE(encodeTile(enc, img.frame(), {0, 0, 256, 256}, msg).ok());
}


// The PNG inside a kind-2 message, decoded to BGRX.
std::vector<std::uint8_t> decodePng(std::span<const std::uint8_t> png, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<std::uint8_t> out;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
  image.format = PNG_FORMAT_BGRA;
  out.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) out.clear();
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  return out;
}

// Few colours go lossless and come back exact, wherever the tile sits in a frame with a wide
// stride; many colours, or a PNG much larger than the JPEG, go as JPEG. A moving tile of few
// colours goes lossless without a JPEG to compare.
TEST(EncodeTileLossless, FewColoursGoExactManyGoJpeg) {
  std::mt19937 rng(11);
  const auto text = [](int x, int y) { return (x * 7 + y * 3) % 11 < 2 ? 0x202020u : 0xFFFFFFu; };
  const auto blocks = [](int x, int y) {
    return static_cast<std::uint32_t>((y / 8 % 16) * 16 + x / 8 % 16) * 0x010101u;
  };
  const struct {
    const char* what;
    std::function<std::uint32_t(int x, int y)> colour;
    bool moving;
    std::uint8_t kind;
  } cases[] = {
      {"text: dark glyph strokes on white", text, false, kindPng},
      {"an interface: 112 flat blocks", blocks, false, kindPng},
      {"257 colours", [](int x, int y) { return static_cast<std::uint32_t>((y * 128 + x) % 257); }, false, kindJpeg},
      {"a photo", [&rng](int, int) { return static_cast<std::uint32_t>(rng()) & 0xFFFFFFu; }, false, kindJpeg},
      {"moving text", text, true, kindPng},
      {"moving blocks", blocks, true, kindPng},
      {"a moving photo", [&rng](int, int) { return static_cast<std::uint32_t>(rng()) & 0xFFFFFFu; }, true, kindJpeg},
  };
  const Rect tile{1792, 1024, 1920, 1080};  // the last column and row: 128 × 56
  platform::JpegEncoder jpeg;
  PngTileEncoder png;
  for (const auto& c : cases) {
    Image img(1920, 1080, 1920 * 4 + 64);
    for (int y = tile.top; y < tile.bottom; ++y)
      for (int x = tile.left; x < tile.right; ++x) {
        const std::uint32_t v = c.colour(x - tile.left, y - tile.top);
        std::memcpy(img.at(x, y), &v, 4);
        img.at(x, y)[3] = 0x5A;  // the padding byte is not part of the picture
      }
    TileMessage msg;
    ASSERT_TRUE(succeeded(encodeTileLossless(jpeg, png, img.frame(), tile, msg, qualityLadder[0],
                                             c.moving)))
        << c.what;
    const std::uint8_t header[5] = {c.kind, 0x00, 0x07, 0x00, 0x04};
    EXPECT_TRUE(std::equal(header, header + 5, msg.bytes.begin())) << c.what;
    if (c.kind != kindPng) continue;
    EXPECT_EQ(msg.quality, 0) << c.what;
    int w = 0, h = 0;
    const auto pixels = decodePng(msg.bytes.subspan(tileHeader), w, h);
    ASSERT_EQ(w, 128) << c.what;
    ASSERT_EQ(h, 56) << c.what;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(0, std::memcmp(&pixels[(y * w + x) * 4], img.at(tile.left + x, tile.top + y), 3))
            << c.what << " at " << x << "," << y;
  }
}

// A lowered first quality starts the ladder there and steps to the rungs below it.
TEST(EncodeTile, ALoweredFirstQualityStartsTheLadderThere) {
  Image img(256, 256, 256 * 4);
  std::mt19937 rng(5);
  for (auto& b : img.bytes) b = static_cast<std::uint8_t>(rng());
  platform::JpegEncoder enc;
  TileMessage msg;
  ASSERT_TRUE(succeeded(encodeTile(enc, img.frame(), {0, 0, 256, 256}, msg, tileTarget, 30)));
  EXPECT_EQ(msg.quality, 30);
  ASSERT_TRUE(succeeded(encodeTile(enc, img.frame(), {0, 0, 256, 256}, msg, 100, 30)));
  EXPECT_EQ(msg.quality, 20);
}

}  // namespace
