#include "host/tile_copy.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

std::uint32_t pixel(const platform::Frame& f, std::int32_t x, std::int32_t y) {
  std::uint32_t p;
  std::memcpy(&p, f.row(y) + static_cast<std::size_t>(x) * 4, 4);
  return p;
}

void put16(std::uint8_t* o, std::int32_t v) {
  o[0] = static_cast<std::uint8_t>(v & 0xFF);
  o[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// A row of the box in one colour (a terminal's gap between lines) matches any shift of itself.
bool oneColour(const platform::Frame& f, platform::Rect box, std::int32_t y) {
  const std::uint32_t first = pixel(f, box.left, y);
  for (std::int32_t x = box.left + 1; x < box.right; ++x)
    if (pixel(f, x, y) != first) return false;
  return true;
}

}  // namespace

std::optional<TileCopy> findCopy(const platform::Frame& shown, const platform::Frame& cur,
                                 platform::Rect box) {
  if (box.width() * box.height() < copyMinPixels) return std::nullopt;
  // The probe: the row nearest the middle that is not one colour.
  std::int32_t probe = -1;
  const std::int32_t mid = (box.top + box.bottom) / 2;
  for (std::int32_t k = 0; k < box.height(); ++k) {
    const std::int32_t y = mid + (k % 2 ? (k + 1) / 2 : -(k / 2));
    if (y < box.top || y >= box.bottom) continue;
    if (!oneColour(cur, box, y)) {
      probe = y;
      break;
    }
  }
  if (probe < 0) return std::nullopt;

  // Each shift along one axis: the longest run of the probe row that `shown` has shifted by it.
  // Repetitive content (a column of equal lines) may match the probe under several shifts, so the
  // few longest runs are each grown, and the largest copy wins.
  struct Run {
    std::int32_t length = 0, left = 0, dx = 0, dy = 0;
  };
  std::array<Run, 4> best{};  // longest first
  // A run shorter than this could not make a copy of copyMinPixels even the box's height tall;
  // one that long meets a multiple of it, so a shift that matches at none of those is passed over
  // after a sixteenth of the work (most shifts match nowhere).
  const std::int32_t shortest = (copyMinPixels + box.height() - 1) / box.height();
  const auto tryShift = [&](std::int32_t dx, std::int32_t dy) {
    const std::int32_t sy = probe + dy;
    if (sy < 0 || sy >= shown.height) return;
    const std::int32_t from = std::max(box.left, -dx), to = std::min(box.right, shown.width - dx);
    bool meets = false;
    for (std::int32_t x = from + shortest - 1; x < to && !meets; x += shortest)
      meets = pixel(cur, x, probe) == pixel(shown, x + dx, sy);
    if (!meets) return;
    Run longest, run{0, from, dx, dy};
    for (std::int32_t x = from; x < to; ++x) {
      if (pixel(cur, x, probe) != pixel(shown, x + dx, sy)) {
        run = {0, x + 1, dx, dy};
      } else if (++run.length > longest.length) {
        longest = run;
      }
    }
    for (Run& b : best)
      if (longest.length > b.length) std::swap(longest, b);
  };
  for (std::int32_t d = 1; d <= copyMaxShift; ++d) {
    tryShift(0, d);
    tryShift(0, -d);
    tryShift(d, 0);
    tryShift(-d, 0);
  }

  // Each grown up and down from the probe while whole rows of its run match.
  std::optional<TileCopy> found;
  std::int32_t foundPixels = copyMinPixels - 1;
  for (const Run& r : best) {
    if (r.length * box.height() < copyMinPixels) break;
    const auto rowMatches = [&](std::int32_t y) {
      const std::int32_t sy = y + r.dy;
      if (sy < 0 || sy >= shown.height) return false;
      return std::memcmp(cur.row(y) + static_cast<std::size_t>(r.left) * 4,
                         shown.row(sy) + static_cast<std::size_t>(r.left + r.dx) * 4,
                         static_cast<std::size_t>(r.length) * 4) == 0;
    };
    std::int32_t top = probe, bottom = probe + 1;
    while (top > box.top && rowMatches(top - 1)) --top;
    while (bottom < box.bottom && rowMatches(bottom)) ++bottom;
    if (r.length * (bottom - top) > foundPixels) {
      foundPixels = r.length * (bottom - top);
      found = TileCopy{{r.left, top, r.left + r.length, bottom}, r.left + r.dx, top + r.dy};
    }
  }
  return found;
}

void applyCopy(std::uint8_t* pixels, std::size_t stride, const TileCopy& c) {
  const std::size_t bytes = static_cast<std::size_t>(c.to.width()) * 4;
  const auto move = [&](std::int32_t i) {
    std::memmove(pixels + (c.to.top + i) * stride + static_cast<std::size_t>(c.to.left) * 4,
                 pixels + (c.fromY + i) * stride + static_cast<std::size_t>(c.fromX) * 4, bytes);
  };
  // Rows in the order that reads each source row before it is written over.
  if (c.fromY >= c.to.top)
    for (std::int32_t i = 0; i < c.to.height(); ++i) move(i);
  else
    for (std::int32_t i = c.to.height() - 1; i >= 0; --i) move(i);
}

std::array<std::uint8_t, 13> copyMessage(const TileCopy& c) {
  std::array<std::uint8_t, 13> m{};
  m[0] = 3;
  put16(&m[1], c.to.left);
  put16(&m[3], c.to.top);
  put16(&m[5], c.fromX);
  put16(&m[7], c.fromY);
  put16(&m[9], c.to.width());
  put16(&m[11], c.to.height());
  return m;
}
