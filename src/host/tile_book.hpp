#pragma once
// Which tiles the page still needs, for a stream that sends only what the link has room for.
// A tile is owed while the newest capture differs from what the page was last sent there; a tile
// that changes again before it went out stays owed once, so what goes out when there is room is
// always the newest content, never a queue of stale versions. Tiles sent at a lowered quality are
// soft: once they stand still they are sent again, sharp.
#include <chrono>
#include <cstddef>
#include <vector>

class TileBook {
 public:
  using Clock = std::chrono::steady_clock;

  // A tile changed in this many captures in a row is moving (a video, an animation, a drag).
  static constexpr int movingStreak = 3;
  // A soft tile still for this long is sent again at full quality.
  static constexpr std::chrono::milliseconds sharpAfter{400};

  // A fresh grid of `tiles` tiles, all owed: the page has nothing of this picture.
  void reset(std::size_t tiles, Clock::time_point now);
  std::size_t size() const { return tiles_.size(); }

  // After a capture: tile `i` did or did not change since the previous capture, and does or does
  // not differ from what the page was sent.
  void captured(std::size_t i, bool changed, bool differsFromSent, Clock::time_point now);
  // Tile `i` went out whole with its newest content; `soft` when at a lowered quality.
  void sent(std::size_t i, bool soft);
  // Only the part of tile `i` that differed went out, with its newest content: the rest of the
  // tile stays as soft as it was.
  void sentPart(std::size_t i, bool soft);

  bool owed(std::size_t i) const { return tiles_[i].owed; }
  bool moving(std::size_t i) const { return tiles_[i].streak >= movingStreak; }
  bool anyOwed() const;

  // What to send now, most urgent first: tiles that changed after standing still (what an input
  // just did: a typed letter, a click's menu), then moving ones, each the longest owed first; then
  // the soft tiles that have stood still long enough. A tile owed or due appears once.
  std::vector<std::size_t> order(Clock::time_point now) const;
  // When the next soft tile falls due, if any (none when none is soft).
  Clock::time_point nextSharp() const;

 private:
  struct Tile {
    bool owed = false;
    bool soft = false;
    int streak = 0;
    Clock::time_point owedSince{};
    Clock::time_point changedAt{};
  };
  std::vector<Tile> tiles_;
};
