#include "host/png_tile.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t empty = 0xFFFFFFFF;

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(static_cast<std::uint8_t>(x >> 24));
  v.push_back(static_cast<std::uint8_t>(x >> 16));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
  v.push_back(static_cast<std::uint8_t>(x));
}

// Appends one chunk: length, type, data, and the CRC of type and data.
void chunk(std::vector<std::uint8_t>& v, const char* type, const std::uint8_t* data,
           std::size_t n) {
  put32(v, static_cast<std::uint32_t>(n));
  const std::size_t start = v.size();
  v.insert(v.end(), type, type + 4);
  if (n) v.insert(v.end(), data, data + n);
  put32(v, static_cast<std::uint32_t>(
               crc32(0, v.data() + start, static_cast<uInt>(v.size() - start))));
}

std::uint32_t colourAt(const platform::Frame& f, std::int32_t x, std::int32_t y) {
  std::uint32_t p;
  std::memcpy(&p, f.row(y) + static_cast<std::size_t>(x) * 4, 4);
  return p & 0xFFFFFF;  // B, G, R; the fourth byte is padding
}

std::size_t slotOf(std::uint32_t c) { return (c * 2654435761u) >> 22; }  // top 10 bits

}  // namespace

bool PngTileEncoder::index(const platform::Frame& frame, platform::Rect r) {
  std::fill(std::begin(keys_), std::end(keys_), empty);
  palette_.clear();
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
  raw_.resize((static_cast<std::size_t>(width_) + 1) * static_cast<std::size_t>(height_));
  std::uint8_t* o = raw_.data();
  std::uint32_t last = empty;
  std::uint8_t lastIndex = 0;
  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    *o++ = 0;
    for (std::int32_t x = r.left; x < r.right; ++x) {
      const std::uint32_t c = colourAt(frame, x, y);
      if (c != last) {
        std::size_t s = slotOf(c);
        while (keys_[s] != empty && keys_[s] != c) s = (s + 1) % slots;
        if (keys_[s] == empty) {
          if (palette_.size() == maxColours) return false;
          keys_[s] = c;
          values_[s] = static_cast<std::uint8_t>(palette_.size());
          palette_.push_back(c);
        }
        last = c;
        lastIndex = values_[s];
      }
      *o++ = lastIndex;
    }
  }
  return true;
}

bool PngTileEncoder::encodeIndexed(std::size_t prefix, std::span<std::uint8_t>& out) {
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out_.assign(prefix, 0);
  out_.insert(out_.end(), std::begin(signature), std::end(signature));

  std::vector<std::uint8_t> head;
  put32(head, static_cast<std::uint32_t>(width_));
  put32(head, static_cast<std::uint32_t>(height_));
  head.insert(head.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  chunk(out_, "IHDR", head.data(), head.size());

  std::vector<std::uint8_t> plte;
  for (std::uint32_t c : palette_) plte.insert(plte.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
  chunk(out_, "PLTE", plte.data(), plte.size());

  uLongf packed = compressBound(static_cast<uLong>(raw_.size()));
  packed_.resize(packed);
  // The fastest level: index rows of text and flat colour compress well at any level, and a
  // tile is compressed each time it changes.
  if (compress2(packed_.data(), &packed, raw_.data(), static_cast<uLong>(raw_.size()), 1) != Z_OK)
    return false;
  chunk(out_, "IDAT", packed_.data(), packed);
  chunk(out_, "IEND", nullptr, 0);
  out = out_;
  return true;
}
