#include "host/tiles.hpp"

#include <algorithm>
#include <cstring>

std::vector<platform::Rect> tileGrid(std::int32_t w, std::int32_t h) {
  std::vector<platform::Rect> out;
  if (w <= 0 || h <= 0) return out;
  out.reserve(static_cast<std::size_t>((w + tileSize - 1) / tileSize) *
              ((h + tileSize - 1) / tileSize));
  for (std::int32_t y = 0; y < h; y += tileSize)
    for (std::int32_t x = 0; x < w; x += tileSize)
      out.push_back({x, y, std::min(x + tileSize, w), std::min(y + tileSize, h)});
  return out;
}

bool tileEqual(const platform::Frame& prev, const platform::Frame& cur, std::int32_t left,
               std::int32_t top, std::int32_t right, std::int32_t bottom) {
  const std::size_t offset = static_cast<std::size_t>(left) * 4;
  const std::size_t bytes = static_cast<std::size_t>(right - left) * 4;
  for (std::int32_t y = top; y < bottom; ++y)
    if (std::memcmp(prev.row(y) + offset, cur.row(y) + offset, bytes) != 0) return false;
  return true;
}

platform::Rect changedBox(const platform::Frame& a, const platform::Frame& b, platform::Rect tile) {
  const std::size_t offset = static_cast<std::size_t>(tile.left) * 4;
  const std::size_t bytes = static_cast<std::size_t>(tile.right - tile.left) * 4;
  const auto rowDiffers = [&](std::int32_t y) {
    return std::memcmp(a.row(y) + offset, b.row(y) + offset, bytes) != 0;
  };
  std::int32_t top = tile.top;
  while (top < tile.bottom && !rowDiffers(top)) ++top;
  if (top == tile.bottom) return {};
  std::int32_t bottom = tile.bottom;
  while (!rowDiffers(bottom - 1)) --bottom;
  // Columns: each row is looked at only outside the columns already known to differ.
  std::int32_t left = tile.right, right = tile.left;
  const auto pixel = [](const std::uint8_t* row, std::int32_t x) {
    std::uint32_t p;
    std::memcpy(&p, row + static_cast<std::size_t>(x) * 4, 4);
    return p;
  };
  for (std::int32_t y = top; y < bottom; ++y) {
    if (!rowDiffers(y)) continue;  // (a terminal's gaps between lines)
    const std::uint8_t* ra = a.row(y);
    const std::uint8_t* rb = b.row(y);
    for (std::int32_t x = tile.left; x < left; ++x)
      if (pixel(ra, x) != pixel(rb, x)) {
        left = x;
        break;
      }
    for (std::int32_t x = tile.right - 1; x >= right; --x)
      if (pixel(ra, x) != pixel(rb, x)) {
        right = x + 1;
        break;
      }
  }
  constexpr std::int32_t grid = 16;
  const auto down = [](std::int32_t v) { return v / grid * grid; };
  const auto up = [](std::int32_t v) { return (v + grid - 1) / grid * grid; };
  return {std::max(tile.left, down(left)), std::max(tile.top, down(top)),
          std::min(tile.right, up(right)), std::min(tile.bottom, up(bottom))};
}

bool touchesAny(const std::vector<platform::Rect>& rects, platform::Rect tile) {
  return std::any_of(rects.begin(), rects.end(), [&](const platform::Rect& r) {
    return !r.empty() && r.left < tile.right && tile.left < r.right && r.top < tile.bottom &&
           tile.top < r.bottom;
  });
}

namespace {

// Offsets beyond 16 bits wrap, as the message format defines: displays are at most 65536 wide.
void writeHeader(std::span<std::uint8_t> out, std::uint8_t kind, platform::Rect tile) {
  out[0] = kind;
  out[1] = static_cast<std::uint8_t>(tile.left & 0xFF);
  out[2] = static_cast<std::uint8_t>((tile.left >> 8) & 0xFF);
  out[3] = static_cast<std::uint8_t>(tile.top & 0xFF);
  out[4] = static_cast<std::uint8_t>((tile.top >> 8) & 0xFF);
}

}  // namespace

Result<> encodeTile(platform::JpegEncoder& enc, const platform::Frame& frame, platform::Rect tile,
                    TileMessage& msg, std::size_t target, int firstQuality) {
  std::span<std::uint8_t> out;
  for (int q = firstQuality;;) {
    if (auto encoded = enc.encode(frame, tile, q, tileHeader, out); !encoded.ok()) return encoded;
    msg = {out, q};
    if (out.size() <= target) break;
    const auto lower =
        std::find_if(qualityLadder.begin(), qualityLadder.end(), [q](int r) { return r < q; });
    if (lower == qualityLadder.end()) break;
    q = *lower;
  }
  writeHeader(out, kindJpeg, tile);
  return {};
}

Result<> encodeTileLossless(platform::JpegEncoder& jpeg, PngTileEncoder& png,
                            const platform::Frame& frame, platform::Rect tile, TileMessage& msg,
                            int firstQuality, bool moving) {
  msg = {};
  if (!png.index(frame, tile)) return encodeTile(jpeg, frame, tile, msg, tileTarget, firstQuality);
  // With more than a few colours, a tile that stands still goes lossless only if that is not much
  // larger than its JPEG.
  const bool compare = png.colours() > alwaysLossless && !moving;
  if (compare)
    if (auto r = encodeTile(jpeg, frame, tile, msg, tileTarget, firstQuality); !r.ok()) return r;
  std::span<std::uint8_t> lossless;
  if (!png.encodeIndexed(tileHeader, lossless))
    return compare ? Result<>{} : encodeTile(jpeg, frame, tile, msg, tileTarget, firstQuality);
  if (compare && lossless.size() > 2 * msg.bytes.size()) return {};
  writeHeader(lossless, kindPng, tile);
  msg = {lossless, 0};
  return {};
}
