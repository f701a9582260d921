#pragma once
// When each frame was captured and each of its tiles handed to the screen channel, for measuring
// the picture's latency from outside the program (bench/latency). Off unless the environment
// variable SLV_FRAME_TRACE names a file; off, every call is one test of whether a file is open.
#include <cstddef>
#include <cstdint>
#include <fstream>

class FrameTrace {
 public:
  FrameTrace();
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // Notes the start of a capture; the tiles sent next belong to it.
  void captureStarted() {
    if (file_.is_open()) captureAt_ = now();
  }
  // Appends "<capture start> <sent> <x> <y> <bytes>", times in wall-clock microseconds, one line
  // per tile message.
  void tileSent(std::int32_t x, std::int32_t y, std::size_t bytes);

 private:
  static std::int64_t now();

  std::ofstream file_;
  std::int64_t captureAt_ = 0;
};
