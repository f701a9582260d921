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
  // Probes: the rows nearest the middle, a quarter and three quarters down the box that are not
  // one colour (a terminal's gap between lines matches any shift of itself).
  std::array<std::int32_t, 3> probes;
  std::size_t probeCount = 0;
  for (const std::int32_t quarter : {2, 1, 3}) {
    const std::int32_t at = box.top + box.height() * quarter / 4;
    for (std::int32_t k = 0; k <= box.height() / 4; ++k) {
      const std::int32_t y = at + (k % 2 ? (k + 1) / 2 : -(k / 2));
      if (y < box.top || y >= box.bottom || oneColour(cur, box, y)) continue;
      if (std::find(probes.begin(), probes.begin() + probeCount, y) == probes.begin() + probeCount)
        probes[probeCount++] = y;
      break;
    }
  }
  if (probeCount == 0) return std::nullopt;

  // Each shift along one axis, first at a few of the probes' edges (where a pixel differs from the
  // one before it: a glyph's strokes, anything in a photo), since a terminal's background matches
  // under every shift. The shifts that match at the most of them (most match at none) then get
  // their longest run measured on the first probe, and are grown from it; the largest copy wins.
  // (Text alike from row to row, such as vertical strokes, matches one probe under several
  // shifts: the other probes and the growing tell them apart.)
  struct Edge {
    std::int32_t x, y;
  };
  std::array<Edge, 48> edges;
  std::size_t edgeCount = 0;
  for (std::size_t p = 0; p < probeCount; ++p) {
    const std::int32_t y = probes[p];
    const auto edge = [&](std::int32_t x) { return pixel(cur, x, y) != pixel(cur, x - 1, y); };
    std::int32_t all = 0;
    for (std::int32_t x = box.left + 1; x < box.right; ++x) all += edge(x);
    const std::int32_t every = (all + 15) / 16;
    std::int32_t seen = 0;
    for (std::int32_t x = box.left + 1; x < box.right && edgeCount < (p + 1) * 16; ++x)
      if (edge(x) && seen++ % every == 0) edges[edgeCount++] = {x, y};
  }
  struct Shift {
    std::int32_t hits = 0, dx = 0, dy = 0;
  };
  std::array<Shift, 8> likely{};  // most hits first
  // A shift must match at half the edges at least, and beat the last of the likely ones: one that
  // can no longer is dropped at once.
  const std::int32_t atLeast = static_cast<std::int32_t>(edgeCount + 1) / 2;
  const auto sample = [&](std::int32_t dx, std::int32_t dy) {
    Shift s{0, dx, dy};
    const std::int32_t need = std::max(atLeast, likely.back().hits + 1);
    std::int32_t left = static_cast<std::int32_t>(edgeCount);
    for (std::size_t i = 0; i < edgeCount && s.hits + left >= need; ++i, --left) {
      const auto [x, y] = edges[i];
      const std::int32_t sx = x + dx, sy = y + dy;
      s.hits += sx >= 0 && sx < shown.width && sy >= 0 && sy < shown.height &&
                pixel(cur, x, y) == pixel(shown, sx, sy);
    }
    if (s.hits < need) return;
    for (Shift& l : likely)
      if (s.hits > l.hits) std::swap(s, l);
  };
  for (std::int32_t d = 1; d <= copyMaxShift; ++d) {
    sample(0, d);
    sample(0, -d);
    sample(d, 0);
    sample(-d, 0);
  }

  const std::int32_t probe = probes[0];
  std::optional<TileCopy> found;
  std::int32_t foundPixels = copyMinPixels - 1;
  for (const Shift& s : likely) {
    if (s.hits == 0) break;
    const std::int32_t sy = probe + s.dy;
    if (sy < 0 || sy >= shown.height) continue;
    // The longest run of the probe that `shown` has under this shift.
    const std::int32_t from = std::max(box.left, -s.dx), to = std::min(box.right, shown.width - s.dx);
    std::int32_t left = from, length = 0;
    for (std::int32_t x = from, start = from; x < to; ++x) {
      if (pixel(cur, x, probe) != pixel(shown, x + s.dx, sy))
        start = x + 1;
      else if (x + 1 - start > length)
        left = start, length = x + 1 - start;
    }
    if (length * box.height() <= foundPixels) continue;
    // Grown up and down from the probe while whole rows of the run match.
    const auto rowMatches = [&](std::int32_t y) {
      const std::int32_t from = y + s.dy;
      if (from < 0 || from >= shown.height) return false;
      return std::memcmp(cur.row(y) + static_cast<std::size_t>(left) * 4,
                         shown.row(from) + static_cast<std::size_t>(left + s.dx) * 4,
                         static_cast<std::size_t>(length) * 4) == 0;
    };
    std::int32_t top = probe, bottom = probe + 1;
    while (top > box.top && rowMatches(top - 1)) --top;
    while (bottom < box.bottom && rowMatches(bottom)) ++bottom;
    if (length * (bottom - top) > foundPixels) {
      foundPixels = length * (bottom - top);
      found = TileCopy{{left, top, left + length, bottom}, left + s.dx, top + s.dy};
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
