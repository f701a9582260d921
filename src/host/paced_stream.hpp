#pragma once
// The screen stream for a page that reports what it received: only as much in flight as the link
// carries in about a round trip (link_pace.hpp), the rest of the changes kept as owed tiles
// (tile_book.hpp) and sent with their newest content when there is room. Of an owed tile only the
// box where it differs from what the page holds goes out (tiles.hpp's changedBox), and what the
// page already shows elsewhere, scrolled or moved, it copies itself when it said it can
// (tile_copy.hpp). Moving tiles go at a lower quality, lower still while the link is short, and
// are sharpened once they stand still; tiles of few colours go lossless when the page draws them.
#include "host/capture_loop.hpp"
#include "host/frame_trace.hpp"
#include "host/link_pace.hpp"
#include "host/png_tile.hpp"
#include "host/tile_book.hpp"
#include "platform/capture.hpp"
#include "platform/jpeg.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class PacedStream {
 public:
  using Clock = std::chrono::steady_clock;

  // The quality moving tiles (tile_book.hpp) go at, and the lower one while the link is short.
  static constexpr int movingQuality = 40;
  static constexpr int lowQuality = 30;
  // The share of the link's allowance moving tiles and sharpening may fill: the rest is kept for
  // what changed after standing still, usually the answer to an input, so that it never waits
  // behind a video's tiles.
  static constexpr double movingShare = 0.75;

  PacedStream(ScreenSession& session, platform::JpegEncoder& jpeg, FrameTrace& trace)
      : s_(session), jpeg_(jpeg), trace_(trace) {}

  // Takes over from the plain stream: the page holds `shown` whole (or nothing yet, when null)
  // and has been sent `alreadySent` bytes on the screen channel.
  void begin(const platform::Frame* shown, std::uint64_t alreadySent, Clock::time_point now);

  // After a capture. `prev`, the capture before, or null when the page must get the whole of
  // `cur` afresh; with `dirty`, tiles outside it are known unchanged since `prev`.
  void captured(const platform::Frame& cur, const platform::Frame* prev,
                const std::optional<std::vector<platform::Rect>>& dirty, Clock::time_point now);

  // Whether a tile is owed or due to be sharpened now.
  bool due(Clock::time_point now) const;
  // When a soft tile falls due next (time_point::max() when none will).
  Clock::time_point nextSharp() const { return book_.nextSharp(); }

  // Sends what is due from `cur` (the newest capture) as room opens, until nothing is due or
  // `until` has come. False when the channel refused a message.
  bool sendUntil(const platform::Frame& cur, Clock::time_point until);

 private:
  // What the page was sent, pixel for pixel (a soft tile's exact pixels, not its JPEG's).
  void keep(const platform::Frame& cur, platform::Rect tile);
  platform::Frame held() const;
  void noteReceipts() { pace_.received(s_.screenReceived.load(), Clock::now()); }

  ScreenSession& s_;
  platform::JpegEncoder& jpeg_;
  FrameTrace& trace_;
  PngTileEncoder png_;
  LinkPace pace_;
  TileBook book_;
  std::vector<platform::Rect> grid_;
  std::int32_t width_ = 0, height_ = 0;
  std::vector<std::uint8_t> held_;
  bool behind_ = false;      // the last send ran out of room with tiles still owed
  bool encodeFailed_ = false;  // logged once
};
