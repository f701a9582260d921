#include "host/paced_stream.hpp"

#include "core/log.hpp"
#include "host/tile_copy.hpp"
#include "host/tiles.hpp"

#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// While out of room, receipts are looked at this often.
constexpr auto roomPoll = 4ms;

}  // namespace

platform::Frame PacedStream::held() const {
  return {held_.data(), width_, height_, static_cast<std::size_t>(width_) * 4};
}

void PacedStream::keep(const platform::Frame& cur, platform::Rect t) {
  const std::size_t bytes = static_cast<std::size_t>(t.right - t.left) * 4;
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  for (std::int32_t y = t.top; y < t.bottom; ++y)
    std::memcpy(held_.data() + y * stride + static_cast<std::size_t>(t.left) * 4,
                cur.row(y) + static_cast<std::size_t>(t.left) * 4, bytes);
}

void PacedStream::begin(const platform::Frame* shown, std::uint64_t alreadySent,
                        Clock::time_point now) {
  pace_.sent(alreadySent, now);
  if (!shown) return;
  captured(*shown, nullptr, std::nullopt, now);
  for (std::size_t i = 0; i < grid_.size(); ++i) {
    keep(*shown, grid_[i]);
    book_.sent(i, false);
  }
}

void PacedStream::captured(const platform::Frame& cur, const platform::Frame* prev,
                           const std::optional<std::vector<platform::Rect>>& dirty,
                           Clock::time_point now) {
  if (!prev || cur.width != width_ || cur.height != height_) {
    width_ = cur.width;
    height_ = cur.height;
    grid_ = tileGrid(width_, height_);
    held_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
    book_.reset(grid_.size(), now);
    return;
  }
  const platform::Frame sent = held();
  for (std::size_t i = 0; i < grid_.size(); ++i) {
    const platform::Rect& t = grid_[i];
    const bool changed = !(dirty && !touchesAny(*dirty, t)) &&
                         !tileEqual(*prev, cur, t.left, t.top, t.right, t.bottom);
    // Unchanged since the last capture, a tile differs from what the page has exactly as before.
    const bool differs =
        changed ? !tileEqual(sent, cur, t.left, t.top, t.right, t.bottom) : book_.owed(i);
    book_.captured(i, changed, differs, now);
  }
}

bool PacedStream::due(Clock::time_point now) const {
  return book_.anyOwed() || book_.nextSharp() <= now;
}

bool PacedStream::sendUntil(const platform::Frame& cur, Clock::time_point until) {
  const bool lossless = s_.lossless.load();
  const bool copies = s_.copies.load();
  for (;;) {
    noteReceipts();
    const auto now = Clock::now();
    const std::vector<std::size_t> order = book_.order(now);
    if (order.empty()) {
      behind_ = false;
      std::this_thread::sleep_until(until);
      return true;
    }
    bool progress = false;
    for (std::size_t i : order) {
      // A tile due only to be sharpened is owed nothing new: full quality, lossless if it can be.
      const bool owed = book_.owed(i);
      const bool moving = owed && book_.moving(i);
      // Urgent tiles come first in the order, so once one does not fit, nothing after does.
      if (!pace_.room(owed && !moving ? 1 : movingShare)) break;
      const platform::Rect& t = grid_[i];
      // An owed tile sends only the box where it differs from what the page holds (a typed glyph,
      // the edge of a moving window); sharpening sends it whole.
      platform::Rect box = owed ? changedBox(held(), cur, t) : t;
      // What the page has elsewhere, moved (scrolled text, a dragged window), it copies itself;
      // the copy is only as sharp as its source, so the tile is sharpened once still.
      bool copied = false;
      if (copies && owed && !box.empty())
        if (const std::optional<TileCopy> c = findCopy(held(), cur, box)) {
          const auto m = copyMessage(*c);
          if (!s_.sendScreen(m)) return false;
          pace_.sent(m.size(), Clock::now());
          trace_.tileSent(t.left, t.top, m.size());
          applyCopy(held_.data(), static_cast<std::size_t>(width_) * 4, *c);
          copied = true;
          progress = true;
          box = changedBox(held(), cur, t);
        }
      if (box.empty()) {
        book_.sentPart(i, copied);
        continue;
      }
      // Moving tiles go soft always: their content will not last, and they are sent sharp once
      // they stand still.
      const int quality = !moving ? qualityLadder[0] : behind_ ? lowQuality : movingQuality;
      TileMessage msg;
      const Result<> encoded = lossless ? encodeTileLossless(jpeg_, png_, cur, box, msg, quality, moving)
                                        : encodeTile(jpeg_, cur, box, msg, tileTarget, quality);
      if (!encoded.ok()) {
        if (!encodeFailed_) logLine("captura:", encoded.error());
        encodeFailed_ = true;
        continue;
      }
      if (!s_.sendScreen(msg.bytes)) return false;
      pace_.sent(msg.bytes.size(), Clock::now());
      // Traced by the tile it belongs to, as the plain stream's are.
      trace_.tileSent(t.left, t.top, msg.bytes.size());
      keep(cur, box);
      const bool soft = copied || (msg.quality != 0 && msg.quality < qualityLadder[0]);
      if (box == t && !copied)
        book_.sent(i, soft);
      else
        book_.sentPart(i, soft);
      progress = true;
    }
    behind_ = book_.anyOwed();
    if (Clock::now() >= until) return true;
    // Out of room (or only tiles that cannot be encoded left): wait for receipts.
    if (!progress) std::this_thread::sleep_for(roomPoll);
  }
}
