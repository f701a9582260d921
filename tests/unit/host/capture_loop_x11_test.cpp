// The capture loop against a real X server (a private Xvfb) with a stand-in session that records
// what would go out on the "control" and "screen" channels.
// gtest before Xlib: Xlib's macros (None, Bool...) break gtest's headers.
#include <gtest/gtest.h>

#include "host/capture_loop.hpp"
#include "platform/platform.hpp"
#include "x_client.hpp"
#include "xvfb.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <turbojpeg.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Sent {
  bool tile = false;
  nlohmann::json ctl;               // a control message
  std::vector<std::uint8_t> bytes;  // a screen message
  int round = 0;                    // the loop's round that sent it, counted from 1
  int x() const { return bytes[1] | bytes[2] << 8; }
  int y() const { return bytes[3] | bytes[4] << 8; }
};

class Recorder : public ScreenSession {
 public:
  bool ended() const override {
    std::lock_guard lock(mu_);
    ++polls;
    roundStarts_.push_back(std::chrono::steady_clock::now());
    return stop;
  }
  bool sendScreen(std::span<const std::uint8_t> m) override {
    std::lock_guard lock(mu_);
    if (queuedAtCheck_ > 1048576) ++sentOverLimit;
    if (failSends) return false;
    if (slowReader) queued_ += m.size();
    log_.push_back({true, {}, {m.begin(), m.end()}, polls});
    cv_.notify_all();
    return true;
  }
  std::uint64_t screenQueued() const override {
    std::lock_guard lock(mu_);
    queuedAtCheck_ = queued_;
    return queued_;
  }
  void sendCtl(const nlohmann::json& msg) override {
    std::lock_guard lock(mu_);
    log_.push_back({false, msg, {}});
    cv_.notify_all();
  }
  void close(const std::string& text) override {
    std::lock_guard lock(mu_);
    closes.push_back(text);
  }
  bool grantFiles() const override { return files; }
  bool grantAdmin() const override { return admin; }
  bool inputBlocked() const override { return blocked; }

  // The viewer reads everything queued at once.
  void drain() {
    std::lock_guard lock(mu_);
    queued_ = 0;
  }
  std::uint64_t queued() const {
    std::lock_guard lock(mu_);
    return queued_;
  }
  std::size_t count() const {
    std::lock_guard lock(mu_);
    return log_.size();
  }
  std::vector<Sent> since(std::size_t from) const {
    std::lock_guard lock(mu_);
    return {log_.begin() + static_cast<std::ptrdiff_t>(std::min(from, log_.size())), log_.end()};
  }
  // Waits until the messages sent from `from` on satisfy `done`, at most `limit`.
  bool waitFor(std::size_t from, const std::function<bool(const std::vector<Sent>&)>& done,
               std::chrono::milliseconds limit = 8000ms) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] {
      return done(
          {log_.begin() + static_cast<std::ptrdiff_t>(std::min(from, log_.size())), log_.end()});
    });
  }
  // When round `n` (from 1) began: the loop asks whether the session ended first thing in a round.
  std::chrono::steady_clock::time_point roundStart(int n) const {
    std::lock_guard lock(mu_);
    return roundStarts_.at(static_cast<std::size_t>(n - 1));
  }
  std::vector<std::string> closeTexts() const {
    std::lock_guard lock(mu_);
    return closes;
  }

  std::atomic<bool> stop{false};
  mutable std::atomic<int> polls{0};
  std::atomic<bool> slowReader{false};
  std::atomic<bool> failSends{false};
  std::atomic<int> sentOverLimit{
      0};  // tiles sent in a round that began with more than 1 MiB queued
  bool files = true, admin = false, blocked = true;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Sent> log_;
  std::uint64_t queued_ = 0;
  mutable std::uint64_t queuedAtCheck_ = 0;
  std::vector<std::string> closes;
  mutable std::vector<std::chrono::steady_clock::time_point> roundStarts_;
};

// The loop on its own thread, as the session starts it; stopped through `done` at the end.
class Running {
 public:
  explicit Running(Recorder& r)
      : rec_(r), thread_([this] {
          captureLoop(rec_);
          finished = true;
        }) {}
  ~Running() { stop(); }
  void stop() {
    rec_.stop = true;
    rec_.wakeCapture();  // as the session's close does
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<bool> finished{false};

 private:
  Recorder& rec_;
  std::thread thread_;
};

// Tile origins of a full w × h frame in sending order.
std::vector<std::pair<int, int>> gridOf(int w, int h) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < h; y += 256)
    for (int x = 0; x < w; x += 256) out.emplace_back(x, y);
  return out;
}
std::vector<std::pair<int, int>> tilesIn(const std::vector<Sent>& msgs) {
  std::vector<std::pair<int, int>> out;
  for (const auto& m : msgs)
    if (m.tile) out.emplace_back(m.x(), m.y());
  return out;
}
// A "size" report followed by every tile of a w × h picture.
std::function<bool(const std::vector<Sent>&)> fullFrame(int w, int h) {
  return [w, h](const std::vector<Sent>& m) {
    return !m.empty() && tilesIn(m).size() >= gridOf(w, h).size();
  };
}

struct Jpeg {
  int w = 0, h = 0;
  std::vector<std::uint8_t> bgrx;
};
Jpeg decode(const Sent& m) {
  Jpeg out;
  tjhandle tj = tjInitDecompress();
  const unsigned char* data = m.bytes.data() + 5;
  const unsigned long size = m.bytes.size() - 5;
  int sub = 0, cs = 0;
  if (tjDecompressHeader3(tj, data, size, &out.w, &out.h, &sub, &cs) == 0) {
    out.bgrx.resize(static_cast<std::size_t>(out.w) * out.h * 4);
    if (tjDecompress2(tj, data, size, out.bgrx.data(), out.w, out.w * 4, out.h, TJPF_BGRX, 0) != 0)
      out = {};
  }
  tjDestroy(tj);
  return out;
}

class CaptureLoop : public ::testing::Test, protected RootPainter {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(open());
    fill(0x203040, 0, 0, 1920, 1080);
  }
  void TearDown() override {
    if (monitors) {
      xrandr("--delmonitor Direita");
      xrandr("--delmonitor Esquerda");
    }
  }
  // Puts a BGRX picture of the whole screen (stride 1920 × 4) on the root window.
  void put(std::vector<std::uint8_t>& bgrx) {
    XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(bgrx.data()), 1920, 1080, 32, 1920 * 4);
    XPutImage(d, root, gc, img, 0, 0, 0, 0, 1920, 1080);
    XSync(d, False);
    img->data = nullptr;
    XDestroyImage(img);
  }
  static int xrandr(const std::string& args) {
    return std::system(("xrandr " + args + " >/dev/null 2>&1").c_str());
  }
  void leftMonitor() {
    monitors = true;
    ASSERT_EQ(xrandr("--setmonitor Esquerda 960/254x1080/286+0+0 screen"), 0);
  }
  void rightMonitor() { ASSERT_EQ(xrandr("--setmonitor Direita 960/254x1080/286+960+0 none"), 0); }

  // Lets the loop run for as long as `rounds` rounds would take at its pace, and returns what it
  // sent meanwhile. On a still screen the loop has no rounds: it waits for drawing.
  std::vector<Sent> quietFor(Recorder& rec, int rounds) {
    const std::size_t from = rec.count();
    std::this_thread::sleep_for(rounds * 80ms);
    return rec.since(from);
  }

  bool monitors = false;
};

TEST_F(CaptureLoop, FirstFrameIsSizeThenEveryTileInRowOrder) {
  Recorder rec;
  Running loop(rec);
  ASSERT_TRUE(rec.waitFor(0, fullFrame(1920, 1080)));
  const auto sent = rec.since(0);

  ASSERT_FALSE(sent[0].tile);
  const nlohmann::json size = {
      {"t", "size"},    {"w", 1920},       {"h", 1080},
      {"displays", 1},  {"display", 0},    {"files", true},
      {"admin", false}, {"blocked", true}, {"elevated", platform::isElevated()}};
  EXPECT_EQ(sent[0].ctl, size);
  // Members in byte order of their keys on the wire.
  EXPECT_EQ(sent[0].ctl.dump().substr(0, 40), R"({"admin":false,"blocked":true,"display":)");

  const std::vector<Sent> tiles(sent.begin() + 1, sent.end());
  ASSERT_EQ(tilesIn(tiles), gridOf(1920, 1080));  // 8 × 5, rows top to bottom
  for (const auto& t : tiles) {
    EXPECT_EQ(t.bytes[0], 1);
    const Jpeg j = decode(t);
    EXPECT_EQ(j.w, t.x() == 1792 ? 128 : 256) << t.x() << "," << t.y();
    EXPECT_EQ(j.h, t.y() == 1024 ? 56 : 256) << t.x() << "," << t.y();
    EXPECT_LE(t.bytes.size(), 60000u);
  }
  EXPECT_EQ(rec.bounds.load(), (platform::Rect{0, 0, 1920, 1080}));
}

// The pixels each tile carries are those of the screen where the tile says it belongs.
TEST_F(CaptureLoop, DecodedTilesMatchTheScreen) {
  std::vector<std::uint8_t> pic(1920 * 1080 * 4);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      std::uint8_t* p = &pic[(y * 1920 + x) * 4];
      p[0] = static_cast<std::uint8_t>(60 + (x + y) / 24);  // B
      p[1] = static_cast<std::uint8_t>(y * 255 / 1079);     // G
      p[2] = static_cast<std::uint8_t>(x * 255 / 1919);     // R
    }
  put(pic);
  fill(0xF0F0F0, 700, 400, 300, 200);  // a flat window across four tiles

  Recorder rec;
  Running loop(rec);
  ASSERT_TRUE(rec.waitFor(0, fullFrame(1920, 1080)));
  XImage* screen = XGetImage(d, root, 0, 0, 1920, 1080, AllPlanes, ZPixmap);
  ASSERT_TRUE(screen);
  for (const auto& t : rec.since(1)) {
    const Jpeg j = decode(t);
    ASSERT_FALSE(j.bgrx.empty());
    double total = 0;
    int worst = 0;
    for (int y = 0; y < j.h; ++y)
      for (int x = 0; x < j.w; ++x) {
        const unsigned long px = XGetPixel(screen, t.x() + x, t.y() + y);
        const std::uint8_t* q = &j.bgrx[(y * j.w + x) * 4];
        const int diff[3] = {std::abs(q[0] - static_cast<int>(px & 0xFF)),
                             std::abs(q[1] - static_cast<int>(px >> 8 & 0xFF)),
                             std::abs(q[2] - static_cast<int>(px >> 16 & 0xFF))};
        for (int c : diff) {
          total += c;
          worst = std::max(worst, c);
        }
      }
    EXPECT_LT(total / (j.w * j.h * 3), 2.0) << "tile " << t.x() << "," << t.y();
    EXPECT_LT(worst, 40) << "tile " << t.x() << "," << t.y();
  }
  XDestroyImage(screen);
}

// A still screen sends nothing; one changed pixel sends the one tile that holds it, and only it.
TEST_F(CaptureLoop, OneChangedPixelSendsItsTileOnly) {
  Recorder rec;
  Running loop(rec);
  ASSERT_TRUE(rec.waitFor(0, fullFrame(1920, 1080)));
  EXPECT_TRUE(quietFor(rec, 6).empty());

  const struct {
    int x, y;
    std::pair<int, int> tile;
  } cases[] = {{0, 0, {0, 0}},
               {1919, 1079, {1792, 1024}},
               {256, 255, {256, 0}},
               {255, 256, {0, 256}},
               {1000, 600, {768, 512}}};
  unsigned long colour = 0x203041;
  for (const auto& c : cases) {
    const std::size_t from = rec.count();
    fill(colour++, c.x, c.y, 1, 1);
    ASSERT_TRUE(rec.waitFor(from, [](const auto& m) { return !m.empty(); })) << c.x << "," << c.y;
    quietFor(rec, 4);
    EXPECT_EQ(tilesIn(rec.since(from)), (std::vector<std::pair<int, int>>{c.tile}))
        << c.x << "," << c.y;
  }
}

// "refresh", and "display" even when it maps to the same display, start the picture afresh.
TEST_F(CaptureLoop, RefreshAndDisplayForceAFullFrameWithSize) {
  Recorder rec;
  Running loop(rec);
  ASSERT_TRUE(rec.waitFor(0, fullFrame(1920, 1080)));

  const struct {
    const char* what;
    std::function<void()> act;
    int reported;
  } cases[] = {{"refresh", [&] { rec.forceFull = true; }, 0},
               {"display beyond the displays", [&] { rec.display = 7; }, 7},
               {"refresh on display 7", [&] { rec.forceFull = true; }, 7},
               {"display back to 0", [&] { rec.display = 0; }, 0}};
  // As the control dispatcher does after each of these.
  for (const auto& c : cases) {
    quietFor(rec, 2);
    const std::size_t from = rec.count();
    c.act();
    rec.wakeCapture();
    ASSERT_TRUE(rec.waitFor(from, fullFrame(1920, 1080))) << c.what;
    const auto sent = rec.since(from);
    ASSERT_FALSE(sent[0].tile) << c.what;
    EXPECT_EQ(sent[0].ctl["t"], "size") << c.what;
    EXPECT_EQ(sent[0].ctl["display"], c.reported) << c.what;
    EXPECT_EQ(sent[0].ctl["displays"], 1) << c.what;
    EXPECT_EQ(tilesIn(sent), gridOf(1920, 1080)) << c.what;
    EXPECT_EQ(rec.bounds.load(), (platform::Rect{0, 0, 1920, 1080})) << c.what;
    EXPECT_FALSE(rec.forceFull) << c.what;
  }
}

// Monitors defined on the fly draw nothing, yet the new layout starts a new picture, and each
// monitor can be chosen.
TEST_F(CaptureLoop, FollowsTwoMonitorsSetWithXrandr) {
  fill(0xAA0000, 960, 0, 960, 1080);
  Recorder rec;
  Running loop(rec);
  ASSERT_TRUE(rec.waitFor(0, fullFrame(1920, 1080)));

  // One monitor first, then a second beside it: the shown display keeps its rectangle, yet the
  // viewer must learn that there are two now.
  std::size_t from = rec.count();
  leftMonitor();
  ASSERT_TRUE(rec.waitFor(from, fullFrame(960, 1080)));
  EXPECT_EQ(rec.since(from)[0].ctl["displays"], 1);
  from = rec.count();
  rightMonitor();
  ASSERT_TRUE(rec.waitFor(from, fullFrame(960, 1080)));
  auto sent = rec.since(from);
  EXPECT_EQ(sent[0].ctl["w"], 960);
  EXPECT_EQ(sent[0].ctl["displays"], 2);
  EXPECT_EQ(tilesIn(sent), gridOf(960, 1080));
  EXPECT_EQ(rec.bounds.load(), (platform::Rect{0, 0, 960, 1080}));

  const struct {
    int index;
    platform::Rect bounds;
    std::uint8_t red;  // of the picture: the right half is red
  } cases[] = {
      {1, {960, 0, 1920, 1080}, 0xAA}, {5, {0, 0, 960, 1080}, 0x20}, {0, {0, 0, 960, 1080}, 0x20}};
  for (const auto& c : cases) {
    const std::size_t at = rec.count();
    rec.display = c.index;
    rec.wakeCapture();
    ASSERT_TRUE(rec.waitFor(at, fullFrame(960, 1080))) << c.index;
    sent = rec.since(at);
    EXPECT_EQ(sent[0].ctl["display"], c.index);
    EXPECT_EQ(sent[0].ctl["w"], 960);
    EXPECT_EQ(sent[0].ctl["displays"], 2);
    EXPECT_EQ(rec.bounds.load(), c.bounds) << c.index;
    const Jpeg j = decode(sent[1]);
    ASSERT_FALSE(j.bgrx.empty());
    EXPECT_NEAR(j.bgrx[2], c.red, 8) << c.index;
  }
}

// The viewer reads slowly: a round that finds more than 1 MiB queued captures nothing; once the
// queue drains, the change that waited goes out.
TEST_F(CaptureLoop, SlowReaderPausesInsteadOfQueueing) {
  std::vector<std::uint8_t> noise(1920 * 1080 * 4);
  std::mt19937 rng(5);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  put(noise);

  Recorder rec;
  rec.slowReader = true;
  Running loop(rec);
  ASSERT_TRUE(rec.waitFor(0, fullFrame(1920, 1080)));
  ASSERT_GT(rec.queued(), 1048576u) << "the first frame should fill the queue beyond 1 MiB";

  const std::size_t from = rec.count();
  fill(0xFFFFFF, 300, 300, 1, 1);
  EXPECT_TRUE(quietFor(rec, 8).empty());  // rounds go on, every 30 ms, capturing nothing
  rec.drain();
  ASSERT_TRUE(rec.waitFor(from, [](const auto& m) { return !m.empty(); }));
  quietFor(rec, 3);
  EXPECT_EQ(tilesIn(rec.since(from)), (std::vector<std::pair<int, int>>{{256, 256}}));
  EXPECT_EQ(rec.sentOverLimit, 0);
}

// The loop wakes on drawing instead of waiting for its next round, yet never captures more often
// than once per 80 ms while drawing goes on without a pause (frames, i.e. rounds that sent tiles,
// begin at least 80 ms apart); a still screen costs no round at all.
TEST_F(CaptureLoop, NeverCapturesFasterThanThePace) {
  Recorder rec;
  Running loop(rec);
  ASSERT_TRUE(rec.waitFor(0, fullFrame(1920, 1080)));

  // The round that sent the first frame may still be ending; the one after it finds nothing.
  quietFor(rec, 2);
  const int stillFrom = rec.polls;
  ASSERT_TRUE(quietFor(rec, 12).empty());
  EXPECT_EQ(rec.polls, stillFrom) << "rounds on a still screen";

  // One pixel in a different tile every 2 ms, until ten frames have gone out.
  const std::size_t from = rec.count();
  std::set<int> frames;
  for (int i = 0; frames.size() < 10 && i < 20000; ++i) {
    fill(0x100000 + i, (i % 40) % 8 * 256 + 7, (i % 40) / 8 * 216 + 7, 1, 1);
    std::this_thread::sleep_for(2ms);
    for (const auto& m : rec.since(from))
      if (m.tile) frames.insert(m.round);
  }
  ASSERT_GE(frames.size(), 10u);
  for (auto it = frames.begin(); std::next(it) != frames.end(); ++it)
    EXPECT_GE(rec.roundStart(*std::next(it)) - rec.roundStart(*it), 80ms)
        << "rounds " << *it << " and " << *std::next(it);
}

TEST_F(CaptureLoop, FailedTileSendClosesTheSessionAndEndsTheLoop) {
  Recorder rec;
  rec.failSends = true;
  Running loop(rec);
  ASSERT_TRUE(rec.waitFor(0, [](const auto& m) { return !m.empty(); }));  // the "size"
  for (int i = 0; i < 500 && !loop.finished; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(loop.finished);
  EXPECT_EQ(rec.closeTexts(), std::vector<std::string>{""});
}

// Without any display the loop sends nothing and tries again every 500 ms, until the session ends.
TEST_F(CaptureLoop, NoDisplayRetriesQuietly) {
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  Recorder rec;
  {
    Running loop(rec);
    std::this_thread::sleep_for(1200ms);
  }
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(rec.count(), 0u);
  EXPECT_TRUE(rec.bounds.load().empty());
  EXPECT_GE(rec.polls, 2);
  EXPECT_LE(rec.polls, 4);  // at 0, 500 and 1000 ms, and the last one that sees the end
}

}  // namespace
