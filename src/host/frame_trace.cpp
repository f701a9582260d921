#include "host/frame_trace.hpp"

#include "platform/fs_path.hpp"

#include <chrono>

// Wall-clock time, not steady: the other ends of the measurement (a browser page, an X client)
// are other processes, and the system clock is the one they share.
std::int64_t FrameTrace::now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

FrameTrace::FrameTrace() {
  // Through the platform's path crossing: on Windows a narrow name would be read in the ANSI code
  // page.
  if (const std::string path = platform::environment("SLV_FRAME_TRACE"); !path.empty())
    file_.open(platform::fsPath(path), std::ios::app);
}

void FrameTrace::tileSent(std::int32_t x, std::int32_t y, std::size_t bytes) {
  if (!file_.is_open()) return;
  // Read while the session runs: each line is whole once written.
  file_ << captureAt_ << ' ' << now() << ' ' << x << ' ' << y << ' ' << bytes << '\n' << std::flush;
}
