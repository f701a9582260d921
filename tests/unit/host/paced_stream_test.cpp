// The paced stream's parts: what the link allows in flight, which tiles are owed and in what
// order, and the stream itself merging changes while the page has not caught up.
#include "host/link_pace.hpp"
#include "host/paced_stream.hpp"
#include "host/tile_book.hpp"
#include "host/tiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// 1 Mbit/s with an 80 ms round trip: 4000-byte tiles every 32 ms, each received 80 ms after it
// left. The allowance becomes the rate times the round trip plus the margin.
TEST(LinkPace, LearnsTheRateAndRoundTripFromReceipts) {
  LinkPace pace;
  const auto t0 = Clock::time_point{} + 1h;
  EXPECT_EQ(pace.allowed(), LinkPace::initialAllowed);
  std::uint64_t total = 0;
  for (int i = 0; i < 60; ++i) {
    const auto at = t0 + i * 32ms;
    pace.sent(4000, at);
    total += 4000;
    pace.received(total, at + 80ms);
  }
  EXPECT_NEAR(pace.rate(), 125000, 6000);
  EXPECT_EQ(pace.minRoundTrip(), 80ms);
  EXPECT_NEAR(static_cast<double>(pace.allowed()), 125000 * 0.14, 1000);
  EXPECT_EQ(pace.inFlight(), 0u);

  // A receipt that repeats an older total, or claims more than was sent, changes nothing / stops
  // at what was sent.
  pace.sent(4000, t0 + 3s);
  pace.received(total - 4000, t0 + 3s + 1ms);
  EXPECT_EQ(pace.inFlight(), 4000u);
  pace.received(total + 1000000, t0 + 3s + 80ms);
  EXPECT_EQ(pace.inFlight(), 0u);
}

TEST(LinkPace, StopsAtTheAllowanceUntilReceiptsComeBack) {
  LinkPace pace;
  const auto t0 = Clock::time_point{} + 1h;
  pace.sent(LinkPace::initialAllowed - 1, t0);
  EXPECT_TRUE(pace.room());
  EXPECT_FALSE(pace.room(0.5));
  pace.sent(1, t0);
  EXPECT_FALSE(pace.room());
  pace.received(LinkPace::initialAllowed, t0 + 20ms);
  EXPECT_TRUE(pace.room());
}

TEST(TileBook, ChangesAfterStandingStillGoFirstThenMovingOnesThenSharpening) {
  TileBook book;
  const auto t0 = Clock::time_point{} + 1h;
  book.reset(4, t0);
  for (std::size_t i = 0; i < 4; ++i) book.sent(i, i == 3);  // tile 3 went soft
  // Tile 0 changes in every capture (moving); tile 2 changes once, then tile 1.
  const auto capture = [&](int n, std::vector<std::size_t> changed) {
    const auto at = t0 + n * 80ms;
    for (std::size_t i = 0; i < 4; ++i) {
      const bool c = std::find(changed.begin(), changed.end(), i) != changed.end();
      book.captured(i, c, c || book.owed(i), at);
    }
  };
  capture(1, {0});
  capture(2, {0, 2});
  capture(3, {0, 1});
  EXPECT_TRUE(book.moving(0));
  EXPECT_FALSE(book.moving(2));
  EXPECT_EQ(book.order(t0 + 3 * 80ms), (std::vector<std::size_t>{2, 1, 0}));
  // Tile 3 stood still since the reset: due to be sharpened once sharpAfter has passed.
  EXPECT_EQ(book.nextSharp(), t0 + TileBook::sharpAfter);
  EXPECT_EQ(book.order(t0 + TileBook::sharpAfter), (std::vector<std::size_t>{2, 1, 0, 3}));

  // A tile whose content went back to what the page holds is owed nothing.
  book.captured(1, true, false, t0 + 4 * 80ms);
  EXPECT_FALSE(book.owed(1));
  book.sent(3, false);
  EXPECT_EQ(book.nextSharp(), Clock::time_point::max());

  // A part of a tile sent leaves the rest as soft as it was: sharp stays sharp, soft stays soft.
  book.captured(3, true, true, t0 + 5 * 80ms);
  book.sentPart(3, false);
  EXPECT_FALSE(book.owed(3));
  EXPECT_EQ(book.nextSharp(), Clock::time_point::max());
  book.captured(3, true, true, t0 + 6 * 80ms);
  book.sentPart(3, true);
  book.captured(3, true, true, t0 + 7 * 80ms);
  book.sentPart(3, false);
  EXPECT_EQ(book.nextSharp(), t0 + 7 * 80ms + TileBook::sharpAfter);
}

// Stands in for a session: records each screen message, and never receives anything unless the
// test says the page did.
class Page : public ScreenSession {
 public:
  bool ended() const override { return false; }
  bool sendScreen(std::span<const std::uint8_t> m) override {
    sent.emplace_back(m.begin(), m.end());
    total += m.size();
    return true;
  }
  std::uint64_t screenQueued() const override { return 0; }
  void sendCtl(const nlohmann::json&) override {}
  void close(const std::string&) override {}
  bool grantFiles() const override { return false; }
  bool grantAdmin() const override { return false; }
  bool inputBlocked() const override { return false; }
  void receivedAll() { screenReceived.store(total); }

  std::vector<std::vector<std::uint8_t>> sent;
  std::uint64_t total = 0;
};

struct Picture {
  explicit Picture(int w) : w(w), bytes(static_cast<std::size_t>(w) * 256 * 4) {}
  platform::Frame frame() const { return {bytes.data(), w, 256, static_cast<std::size_t>(w) * 4}; }
  // Noise in tile `tile`, from `seed`: about 40 kB of JPEG.
  void noise(int tile, unsigned seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < 256; ++y)
      for (int x = tile * 256; x < tile * 256 + 256; ++x)
        for (int b = 0; b < 4; ++b) bytes[(y * w + x) * 4 + b] = static_cast<std::uint8_t>(rng());
  }
  int w;
  std::vector<std::uint8_t> bytes;
};

std::int32_t tileX(const std::vector<std::uint8_t>& m) { return m[1] | m[2] << 8; }

// While the page has not caught up, a tile that changes twice is not queued twice: once receipts
// come back it goes out once, with its newest content.
TEST(PacedStream, MergesChangesWhileThePageIsBehind) {
  Page page;
  platform::JpegEncoder jpeg;
  FrameTrace trace;
  PacedStream stream(page, jpeg, trace);
  stream.begin(nullptr, 0, Clock::now());

  Picture a(1024), b(1024), c(1024);
  for (int t = 0; t < 4; ++t) a.noise(t, 100 + t);
  stream.captured(a.frame(), nullptr, std::nullopt, Clock::now());
  ASSERT_TRUE(stream.sendUntil(a.frame(), Clock::now()));
  const std::size_t first = page.sent.size();
  ASSERT_GE(first, 1u);
  ASSERT_LT(first, 4u) << "the initial allowance holds fewer than four noise tiles";

  // Two more captures change the last tile; nothing has been received, so nothing goes out.
  b = a;
  b.noise(3, 7);
  const platform::Frame fa = a.frame(), fb = b.frame();
  stream.captured(fb, &fa, std::nullopt, Clock::now());
  ASSERT_TRUE(stream.sendUntil(b.frame(), Clock::now()));
  c = b;
  c.noise(3, 8);
  stream.captured(c.frame(), &fb, std::nullopt, Clock::now());
  ASSERT_TRUE(stream.sendUntil(c.frame(), Clock::now()));
  EXPECT_EQ(page.sent.size(), first);

  // Receipts come back: the rest goes out, the last tile once, as the newest capture has it.
  for (int round = 0; round < 8 && stream.due(Clock::now()); ++round) {
    page.receivedAll();
    ASSERT_TRUE(stream.sendUntil(c.frame(), Clock::now()));
  }
  EXPECT_FALSE(stream.due(Clock::now()));
  std::vector<std::int32_t> xs;
  for (const auto& m : page.sent) xs.push_back(tileX(m));
  EXPECT_EQ(xs, (std::vector<std::int32_t>{0, 256, 512, 768}));
  TileMessage newest;
  ASSERT_TRUE(encodeTile(jpeg, c.frame(), {768, 0, 1024, 256}, newest).ok());
  EXPECT_EQ(page.sent.back(), std::vector<std::uint8_t>(newest.bytes.begin(), newest.bytes.end()));
}

// A change within a tile goes out as the box around it, on the 16-pixel grid, drawn where it sits.
TEST(PacedStream, SendsOnlyTheChangedBoxOfATile) {
  Page page;
  platform::JpegEncoder jpeg;
  FrameTrace trace;
  PacedStream stream(page, jpeg, trace);
  stream.begin(nullptr, 0, Clock::now());
  Picture a(1024);
  for (int t = 0; t < 4; ++t) a.noise(t, 200 + t);
  stream.captured(a.frame(), nullptr, std::nullopt, Clock::now());
  for (int round = 0; round < 8 && stream.due(Clock::now()); ++round) {
    page.receivedAll();
    ASSERT_TRUE(stream.sendUntil(a.frame(), Clock::now()));
  }
  ASSERT_EQ(page.sent.size(), 4u);

  Picture b = a;
  for (int y = 40; y < 50; ++y)
    for (int x = 300; x < 310; ++x) b.bytes[(y * 1024 + x) * 4] ^= 0x80;
  const platform::Frame fa = a.frame();
  stream.captured(b.frame(), &fa, std::nullopt, Clock::now());
  page.receivedAll();
  ASSERT_TRUE(stream.sendUntil(b.frame(), Clock::now()));
  ASSERT_EQ(page.sent.size(), 5u);
  const std::vector<std::uint8_t>& m = page.sent.back();
  EXPECT_EQ(m[0], kindJpeg);
  EXPECT_EQ(tileX(m), 288);
  EXPECT_EQ(m[3] | m[4] << 8, 32);
  TileMessage box;
  ASSERT_TRUE(encodeTile(jpeg, b.frame(), {288, 32, 320, 64}, box).ok());
  EXPECT_EQ(m, std::vector<std::uint8_t>(box.bytes.begin(), box.bytes.end()));
}

// A tile that changes capture after capture goes at the moving quality even with room to spare,
// and is due to be sent again sharp once it has stood still for sharpAfter.
TEST(PacedStream, MovingTilesGoAtTheMovingQualityThenFallDueForSharpening) {
  Page page;
  platform::JpegEncoder jpeg;
  FrameTrace trace;
  PacedStream stream(page, jpeg, trace);
  const auto start = Clock::now() - 10s;
  stream.begin(nullptr, 0, start);
  std::vector<Picture> frames(4, Picture(1024));
  for (int n = 0; n < 4; ++n)
    for (int t = 0; t < 4; ++t) frames[n].noise(t, t == 0 ? 300 + n : 400 + t);
  Clock::time_point last{};
  for (int n = 0; n < 4; ++n) {
    const platform::Frame f = frames[n].frame();
    const platform::Frame before = n ? frames[n - 1].frame() : f;
    // The last capture is now, so that no sharpening falls due during the test.
    last = n < 3 ? start + n * 80ms : Clock::now();
    stream.captured(f, n ? &before : nullptr, std::nullopt, last);
    for (int round = 0; round < 8 && stream.due(Clock::now()); ++round) {
      page.receivedAll();
      ASSERT_TRUE(stream.sendUntil(f, Clock::now()));
    }
  }
  // Tile 0 changed in three captures in a row: moving, so soft, though nothing was owed behind it.
  TileMessage moving;
  ASSERT_TRUE(encodeTile(jpeg, frames[3].frame(), {0, 0, 256, 256}, moving, tileTarget,
                         PacedStream::movingQuality)
                  .ok());
  EXPECT_EQ(page.sent.back(), std::vector<std::uint8_t>(moving.bytes.begin(), moving.bytes.end()));
  EXPECT_EQ(stream.nextSharp(), last + TileBook::sharpAfter);
}

}  // namespace
