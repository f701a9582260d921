// The desktop side of hosting, through the platform layer as the capture loop and the input worker
// use it, on whichever desktop it picks (X11 or GNOME Wayland; see run). Three figures:
//   still  the capture loop's cost while nothing changes: this process's CPU and the display
//          server's (Xvfb or mutter) over --seconds, and how many captures it took;
//   click  input to picture: a click on the painter's probe square (bench/latency's painter on X11,
//          tests/e2e/wayland-window --probe on Wayland), until a capture shows its new colour;
//   busy   with --busy painters: captures per second of a screen that changes 30 times a second,
//          and the CPU per capture.
// Usage: desktop-bench --mode still|click|busy --seconds S --clicks N --probe X,Y --server-pid PID
#include "platform/capture.hpp"
#include "platform/input.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double selfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// utime + stime of a process, from /proc.
double processCpuSeconds(int pid) {
  if (pid <= 0) return 0;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::uint32_t pixel(const platform::Capture& c, int x, int y) {
  const std::uint8_t* p = c.frame.row(y) + static_cast<std::size_t>(x) * 4;
  return p[2] << 16 | p[1] << 8 | p[0];
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "still";
  double seconds = 10;
  int clicks = 50, px = 640, py = 360, serverPid = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--mode") mode = v;
    else if (a == "--seconds") seconds = std::atof(v.c_str());
    else if (a == "--clicks") clicks = std::atoi(v.c_str());
    else if (a == "--probe") std::sscanf(v.c_str(), "%d,%d", &px, &py);
    else if (a == "--server-pid") serverPid = std::atoi(v.c_str());
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);

  auto capturer = platform::createCapturer();
  platform::Capture cap;
  const auto start = Clock::now();
  while (!capturer->captureDisplay(0, cap).ok()) {
    if (Clock::now() - start > 10s) {
      std::fprintf(stderr, "desktop-bench: no capture\n");
      return 1;
    }
    std::this_thread::sleep_for(50ms);
  }
  std::printf("first capture after %.1f ms, %dx%d\n", ms(Clock::now() - start), cap.frame.width,
              cap.frame.height);

  if (mode == "still" || mode == "busy") {
    // Settle first: the window's opening animation, the first frames.
    const auto settle = Clock::now() + 1s;
    while (Clock::now() < settle)
      if (capturer->waitChanged(settle)) (void)capturer->captureDisplay(0, cap);
    const double self0 = selfCpuSeconds(), server0 = processCpuSeconds(serverPid);
    const auto t0 = Clock::now(), end = t0 + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
    int captures = 0;
    while (Clock::now() < end) {
      if (!capturer->waitChanged(end)) continue;
      if (capturer->captureDisplay(0, cap).ok()) ++captures;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double self = selfCpuSeconds() - self0, server = processCpuSeconds(serverPid) - server0;
    std::printf("%s: %.1f s, %d captures (%.1f/s), host %.2f %% of a core, display server %.2f %% of a core",
                mode.c_str(), wall, captures, captures / wall, 100 * self / wall, 100 * server / wall);
    if (captures) std::printf(", host %.2f ms CPU per capture", 1000 * self / captures);
    std::printf("\n");
    return 0;
  }

  // click: the pointer goes to the probe once; each press changes the probe's colour.
  platform::doInputMouseMove(cap.rect, static_cast<double>(px) / (cap.rect.width() - 1),
                             static_cast<double>(py) / (cap.rect.height() - 1));
  // Takes what changes for `span` (a busy screen never stops changing).
  const auto drain = [&](Clock::duration span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end)
      if (capturer->waitChanged(end)) (void)capturer->captureDisplay(0, cap);
  };
  drain(500ms);
  std::vector<double> lat;
  int missed = 0;
  for (int i = 0; i < clicks; ++i) {
    const std::uint32_t before = pixel(cap, px, py);
    const auto t0 = Clock::now();
    platform::doInputMouseButton(0, true);
    platform::doInputMouseButton(0, false);
    bool seen = false;
    const auto deadline = t0 + 2s;
    while (!seen && Clock::now() < deadline) {
      if (!capturer->waitChanged(deadline)) break;
      if (capturer->captureDisplay(0, cap).ok() && pixel(cap, px, py) != before) seen = true;
    }
    if (seen)
      lat.push_back(ms(Clock::now() - t0));
    else
      ++missed;
    drain(150ms);
  }
  std::sort(lat.begin(), lat.end());
  const auto at = [&](double q) {
    return lat.empty() ? 0.0 : lat[std::min(lat.size() - 1, static_cast<std::size_t>(q * lat.size()))];
  };
  std::printf("click -> captured: n %zu, missed %d, p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms\n",
              lat.size(), missed, at(0.5), at(0.9), at(0.99), lat.empty() ? 0.0 : lat.back());
  return 0;
}
