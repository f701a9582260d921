#include "host/frame_trace.hpp"

#include <chrono>
#include <cstdlib>

// Wall-clock time, not steady: the other ends of the measurement (a browser page, an X client)
// are other processes, and the system clock is the one they share.
std::int64_t FrameTrace::now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

FrameTrace::FrameTrace() {
  const char* path = std::getenv("SLV_FRAME_TRACE");
  if (path && *path) file_ = std::fopen(path, "a");
}

FrameTrace::~FrameTrace() {
  if (file_) std::fclose(file_);
}

void FrameTrace::tileSent(std::int32_t x, std::int32_t y, std::size_t bytes) {
  if (!file_) return;
  std::fprintf(file_, "%lld %lld %d %d %zu\n", static_cast<long long>(captureAt_),
               static_cast<long long>(now()), x, y, bytes);
  // Read while the session runs: each line is whole once written.
  std::fflush(file_);
}
