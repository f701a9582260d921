#include "still_loop.hpp"

#include "host/capture_loop.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A viewer that reads everything at once; it only counts what it is sent.
class CountingSession : public ScreenSession {
 public:
  bool ended() const override {
    ++rounds;
    return stop;
  }
  bool sendScreen(std::span<const std::uint8_t>) override {
    ++tiles;
    return true;
  }
  std::uint64_t screenQueued() const override { return 0; }
  void sendCtl(const nlohmann::json&) override { ++sizes; }
  void close(const std::string&) override {}
  bool grantFiles() const override { return true; }
  bool grantAdmin() const override { return true; }
  bool inputBlocked() const override { return false; }

  std::atomic<bool> stop{false};
  mutable std::atomic<int> rounds{0};
  std::atomic<int> tiles{0};
  std::atomic<int> sizes{0};
};

#ifdef _WIN32
double processCpu() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  const auto seconds = [](FILETIME t) {
    return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

// Only the Linux build measures the display server.
double otherCpu(int) { return -1; }
#else
double processCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, in seconds; negative when it cannot be read.
double otherCpu(int pid) {
  if (pid <= 0) return -1;
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return -1;
  char buf[1024];
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // Fields after the command name, which ends at the last ')': utime and stime are the 12th and
  // 13th.
  const char* p = std::strrchr(buf, ')');
  unsigned long utime = 0, stime = 0;
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                        &stime) != 2)
    return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
#endif

template <class Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

StillLoopFigure measureStillLoop(double seconds, int serverPid) {
  StillLoopFigure fig;
  CountingSession s;
  std::thread loop([&] { captureLoop(s); });
  // The first frame goes out whole; measuring starts once it has and the loop has settled.
  waitUntil([&] { return s.sizes > 0 && s.tiles > 0; }, 10000ms);
  std::this_thread::sleep_for(500ms);

  const int sent0 = s.tiles + s.sizes, rounds0 = s.rounds;
  const double cpu0 = processCpu(), server0 = otherCpu(serverPid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fig.loopPercent = 100 * (processCpu() - cpu0) / wall;
  const double server1 = otherCpu(serverPid);
  if (server0 >= 0 && server1 >= 0) fig.serverPercent = 100 * (server1 - server0) / wall;
  fig.roundsPerSecond = (s.rounds - rounds0) / wall;
  fig.sentWhileStill = s.tiles + s.sizes - sent0;

  const int sizes = s.sizes;
  // As the session does: whatever the loop must act on wakes it from its wait for drawing.
  s.forceFull = true;
  s.wakeCapture();
  fig.refreshHonoured = waitUntil([&] { return s.sizes > sizes; }, 2000ms);
  s.stop = true;
  s.wakeCapture();
  loop.join();
  return fig;
}
