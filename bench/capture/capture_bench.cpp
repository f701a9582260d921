// Capture path benchmarks. Ratios against a baseline measured in the same run:
//  1. a changed 1920×1080 desktop frame through compare + tiles + JPEG, against one whole-frame
//     JPEG of the same frame (target ≤ 1.25×);
//  2. an unchanged frame, capture included, against a memcmp of the frame (target ≤ 3×);
//  3. the CPU of a still screen at one round per 80 ms (target ≤ 1 % of one core), first with the
//     capture path alone, then (3b) with the capture loop itself and a live session.
// Needs an X display of at least 1920×1080×24 (run starts a private Xvfb).
#include "desktop_frame.hpp"
#include "still_loop.hpp"
#include "host/tiles.hpp"
#include "platform/capture.hpp"
#include "platform/jpeg.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Median time of `runs` calls, in milliseconds.
double median(int runs, const std::function<void()>& fn) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    fn();
    t.push_back(ms(Clock::now() - start));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

platform::Frame frameOf(const DesktopFrame& f) {
  return {f.bytes.data(), f.width, f.height, f.stride};
}

// One round of the capture loop's work on a frame known to differ: compare each tile, encode the
// differing ones. Returns the bytes produced.
std::size_t tileRound(platform::JpegEncoder& enc, const platform::Frame& prev,
                      const platform::Frame& cur) {
  std::size_t bytes = 0;
  for (const auto& t : tileGrid(cur.width, cur.height)) {
    if (tileEqual(prev, cur, t.left, t.top, t.right, t.bottom)) continue;
    TileMessage msg;
    if (!encodeTile(enc, cur, t, msg).ok()) std::exit(2);
    bytes += msg.bytes.size();
  }
  return bytes;
}

void putOnScreen(Display* d, DesktopFrame& f) {
  XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0,
                             reinterpret_cast<char*>(f.bytes.data()), f.width, f.height, 32,
                             static_cast<int>(f.stride));
  GC gc = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
  XPutImage(d, DefaultRootWindow(d), gc, img, 0, 0, 0, 0, f.width, f.height);
  XSync(d, False);
  XFreeGC(d, gc);
  img->data = nullptr;
  XDestroyImage(img);
}

}  // namespace

int main(int argc, char** argv) {
  double stillSeconds = 10;
  int serverPid = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--seconds") stillSeconds = std::atof(argv[i + 1]);
    if (std::string(argv[i]) == "--server-pid") serverPid = std::atoi(argv[i + 1]);
  }

  // 1. Full frame. The previous frame differs from the current one only in the last pixel row of
  // every tile: the compare must read each tile whole before it finds the change (its worst case).
  DesktopFrame cur = makeDesktopFrame(1), prev = cur;
  for (int y = 255; y < cur.height; y += 256)
    for (std::size_t x = 0; x < cur.stride; x += 4 * 256) prev.bytes[y * cur.stride + x] ^= 1;
  prev.bytes[(cur.height - 1) * cur.stride] ^= 1;
  {
    platform::JpegEncoder tileEnc, wholeEnc;
    std::size_t tileBytes = 0, wholeBytes = 0;
    tileRound(tileEnc, frameOf(prev), frameOf(cur));  // warm up both encoders' buffers
    std::span<std::uint8_t> out;
    // A failure here shows in the timed rounds below, which stop the bench.
    (void)wholeEnc.encode(frameOf(cur), {0, 0, cur.width, cur.height}, qualityLadder[0], 0, out);
    double tiles = 0, whole = 0;
    for (int round = 0; round < 3; ++round) {  // interleaved, so drift hits both alike
      tiles += median(7, [&] { tileBytes = tileRound(tileEnc, frameOf(prev), frameOf(cur)); });
      whole += median(7, [&] {
        if (!wholeEnc.encode(frameOf(cur), {0, 0, cur.width, cur.height}, qualityLadder[0], 0, out)
                 .ok())
          std::exit(2);
        wholeBytes = out.size();
      });
    }
    std::printf(
        "1. full frame, compare + 40 tiles + JPEG: %.2f ms (%zu bytes); whole-frame JPEG: %.2f ms "
        "(%zu bytes)\n"
        "   ratio %.2f x (target <= 1.25)\n",
        tiles / 3, tileBytes, whole / 3, wholeBytes, tiles / whole);
  }

  Display* d = XOpenDisplay(nullptr);
  if (!d || DisplayWidth(d, DefaultScreen(d)) != 1920 ||
      DisplayHeight(d, DefaultScreen(d)) != 1080) {
    std::fprintf(stderr, "capture-bench: needs a 1920x1080 X display in DISPLAY\n");
    return 1;
  }
  putOnScreen(d, cur);

  // 2. Unchanged frame, capture included, against a memcmp of the frame.
  auto cap = platform::createCapturer();
  platform::Capture a, b;
  if (!cap->captureDisplay(0, a).ok() || !cap->captureDisplay(0, b).ok()) {
    std::fprintf(stderr, "capture-bench: capture failed\n");
    return 1;
  }
  {
    DesktopFrame copy = cur;
    volatile int sink = 0;
    const double base = median(31, [&] {
      sink = sink + std::memcmp(cur.bytes.data(), copy.bytes.data(), cur.bytes.size());
    });
    bool changed = true;
    const double damage = median(31, [&] { changed = cap->changed(); });
    // Without the change detector: copy the screen and compare every tile with the previous frame.
    platform::Frame last = b.frame;
    const double copyRound = median(31, [&] {
      platform::Capture c;
      if (!cap->captureDisplay(0, c).ok()) std::exit(2);
      for (const auto& t : tileGrid(c.frame.width, c.frame.height))
        if (!tileEqual(last, c.frame, t.left, t.top, t.right, t.bottom))
          std::exit(3);  // the screen is still
      last = c.frame;
    });
    std::printf(
        "2. unchanged frame: memcmp of the frame %.3f ms\n"
        "   round with the change detector (XDamage, no copy): %.4f ms = %.3f x (target <= 3)%s\n"
        "   round copying anyway (XShmGetImage + 40 compares): %.3f ms = %.1f x\n",
        base, damage, damage / base, changed ? "  [reported a change!]" : "", copyRound,
        copyRound / base);
  }

  // 3. A still screen, one round every 80 ms as the capture loop does it, CPU over stillSeconds.
  {
    platform::JpegEncoder enc;
    platform::Capture last;
    if (!cap->captureDisplay(0, last).ok()) std::exit(2);
    auto still = [&](bool useDetector, double seconds) {
      const double cpu0 = cpuSeconds();
      const auto start = Clock::now();
      const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(seconds));
      int captured = 0;
      for (auto round = start; round < end; round += std::chrono::milliseconds(80)) {
        if (!useDetector || cap->changed()) {
          platform::Capture c;
          if (cap->captureDisplay(0, c).ok()) {
            ++captured;
            tileRound(enc, last.frame, c.frame);
            last = c;
          }
        }
        std::this_thread::sleep_until(round + std::chrono::milliseconds(80));
      }
      const double wall = std::chrono::duration<double>(Clock::now() - start).count();
      return std::pair<double, int>{100 * (cpuSeconds() - cpu0) / wall, captured};
    };
    const auto [withDetector, capturedWith] = still(true, stillSeconds);
    const auto [withoutDetector, capturedWithout] = still(false, std::min(stillSeconds, 3.0));
    std::printf(
        "3. still screen, 80 ms rounds: %.3f %% of one core over %.0f s with the change detector "
        "(%d captures; target <= 1 %%)\n"
        "   %.2f %% copying every round (%d captures), for comparison\n",
        withDetector, stillSeconds, capturedWith, withoutDetector, capturedWithout);
  }
  {
    const StillLoopFigure f = measureStillLoop(stillSeconds, serverPid);
    std::printf(
        "3b. still screen, captureLoop with a live session: %.3f %% of one core over %.0f s "
        "(target <= 1 %%); %.1f rounds/s, %d messages sent while still, refresh %s\n",
        f.loopPercent, stillSeconds, f.roundsPerSecond, f.sentWhileStill,
        f.refreshHonoured ? "honoured with a full frame" : "NOT honoured");
    if (f.serverPercent >= 0)
      std::printf("    the X server (Xvfb) meanwhile: %.3f %% of one core\n", f.serverPercent);
  }
  XCloseDisplay(d);
  return 0;
}
