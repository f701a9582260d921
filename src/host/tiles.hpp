#pragma once
// The screen stream's tiles: the grid over a frame, the change test, and the encoding of one tile
// message (a 5-byte header and a JPEG).
#include "base/result.hpp"
#include "host/png_tile.hpp"
#include "platform/capture.hpp"
#include "platform/jpeg.hpp"
#include "platform/rect.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::int32_t tileSize = 256;
// Qualities tried in turn until a tile message fits in tileTarget bytes, header included.
inline constexpr std::array<int, 3> qualityLadder = {72, 45, 20};
inline constexpr std::size_t tileTarget = 60000;
inline constexpr std::size_t tileHeader = 5;

// The tiles of a w × h image in sending order: rows top to bottom, left to right within a row;
// the last column and row are cut to the image.
std::vector<platform::Rect> tileGrid(std::int32_t w, std::int32_t h);

// Whether two images hold the same bytes in the rectangle (left, top)–(right, bottom), compared
// row by row; the images may have different strides.
bool tileEqual(const platform::Frame& prev, const platform::Frame& cur, std::int32_t left,
               std::int32_t top, std::int32_t right, std::int32_t bottom);

// The part of `tile` where `a` and `b` differ: the smallest box holding every differing pixel,
// widened to the 16-pixel grid (the JPEG's blocks at 4:2:0, so a box codes its blocks exactly as
// the whole tile would) and cut to the tile. Empty when the two are equal there.
platform::Rect changedBox(const platform::Frame& a, const platform::Frame& b, platform::Rect tile);

// Whether `tile` meets any of `rects` (a capture's dirty area): a tile that meets none holds what
// the previous frame held there.
bool touchesAny(const std::vector<platform::Rect>& rects, platform::Rect tile);

// Encodes `tile` of `frame` as one screen message (kind 1, x and y as little-endian 16-bit, then
// the JPEG) by the quality ladder. `msg` points into the encoder's buffer until its next use;
// `quality` tells which rung was used. `target` is the message size aimed at; the last rung goes
// out whatever its size. (At 256 px and 4:2:0 even noise stays under 60000 bytes at 72, so the
// lower rungs are for unusual content.)
// `firstQuality` below the first rung starts the ladder there, then takes the rungs below it.
struct TileMessage {
  std::span<const std::uint8_t> bytes;
  int quality = 0;  // 0 for a lossless tile
};
Result<> encodeTile(platform::JpegEncoder& enc, const platform::Frame& frame, platform::Rect tile,
                    TileMessage& msg, std::size_t target = tileTarget,
                    int firstQuality = qualityLadder[0]);

// Kind 2: x and y as for kind 1, then a PNG (png_tile.hpp). Offered only to a page that said it
// draws them.
inline constexpr std::uint8_t kindJpeg = 1, kindPng = 2;

// A tile of few colours goes lossless when that is not much larger than its JPEG: at most this
// many colours always (text, flat interface), up to PngTileEncoder::maxColours when the PNG is
// at most twice the JPEG's size, since being exact is worth some bytes where text is concerned.
inline constexpr std::size_t alwaysLossless = 16;

// The tile as a lossless message when it qualifies, else as encodeTile makes it. `msg` then points
// into one of the two encoders' buffers. A `moving` tile (one that changes capture after capture,
// such as scrolling text) of few colours goes lossless without the JPEG to compare: its content
// will not last, and encoding it twice would cost the most where it changes most often.
Result<> encodeTileLossless(platform::JpegEncoder& jpeg, PngTileEncoder& png,
                            const platform::Frame& frame, platform::Rect tile, TileMessage& msg,
                            int firstQuality = qualityLadder[0], bool moving = false);
