#pragma once
// Lossless tiles for pictures of few colours (text, window frames, icons on flat ground): a PNG
// with a palette, which the page's browser decodes itself. Exact where JPEG blurs glyph edges,
// and for such content usually smaller too.
#include "platform/capture.hpp"
#include "platform/rect.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class PngTileEncoder {
 public:
  // A palette holds at most this many colours; a region with more is not coded here.
  static constexpr std::size_t maxColours = 256;

  // Reads `region` of `frame` into a palette and rows of indices: false when it has more than
  // maxColours colours. Cheap next to the compression, so a caller may look before it encodes.
  bool index(const platform::Frame& frame, platform::Rect region);
  // The colours of the region indexed last.
  std::size_t colours() const { return palette_.size(); }
  // Encodes the region indexed last as an 8-bit palette PNG, after `prefix` bytes left for the
  // caller; false if zlib fails. `out` stays valid until the next call.
  bool encodeIndexed(std::size_t prefix, std::span<std::uint8_t>& out);

 private:
  // Open addressing over colours (the pixel's low 24 bits); 0xFFFFFFFF marks an empty slot.
  static constexpr std::size_t slots = 1024;
  std::uint32_t keys_[slots];
  std::uint8_t values_[slots];
  std::vector<std::uint32_t> palette_;
  std::int32_t width_ = 0, height_ = 0;
  std::vector<std::uint8_t> raw_;  // the filtered rows, a 0 filter byte before each
  std::vector<std::uint8_t> packed_;
  std::vector<std::uint8_t> out_;
};
