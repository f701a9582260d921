#pragma once
// Copies for scrolled and moved content. Where part of a changed tile is what the page already
// shows elsewhere, shifted (a terminal scrolling, a window dragged across), one 13-byte message
// tells the page to copy it there from its own canvas instead of an image of it. Offered only to a
// page that said it draws them ("copy" in its stream message).
#include "platform/capture.hpp"
#include "platform/rect.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

struct TileCopy {
  platform::Rect to;          // where the pixels go
  std::int32_t fromX, fromY;  // where the top left corner of `to` is taken from
  friend bool operator==(const TileCopy&, const TileCopy&) = default;
};

// Shifts looked for, in pixels either way, along each axis: a scroll of a few lines, or a window
// dragged between two captures.
inline constexpr std::int32_t copyMaxShift = 96;
// A copy covers at least this many pixels; anything smaller goes as an image.
inline constexpr std::int32_t copyMinPixels = 4096;

// Within `box` (inside one tile), the largest rectangle found of `cur` that `shown` (what the page
// holds) has elsewhere, moved along one axis. Each candidate shift is tried at the edges of up to
// three rows of the box that are not one colour, the likeliest grown row by row from one of them;
// every pixel of the result is checked, so a wrong guess costs only a missed copy.
std::optional<TileCopy> findCopy(const platform::Frame& shown, const platform::Frame& cur,
                                 platform::Rect box);

// Carries the copy out in `pixels` (a frame of `stride` bytes a row, whose rectangles it names),
// as the page does on its canvas: the source is read whole before anything is written.
void applyCopy(std::uint8_t* pixels, std::size_t stride, const TileCopy& c);

// The screen message of kind 3: to.x, to.y, from.x, from.y, width, height, each 16-bit
// little-endian.
std::array<std::uint8_t, 13> copyMessage(const TileCopy& c);
