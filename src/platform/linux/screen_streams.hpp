#pragma once
// The PipeWire side of a Wayland capture: one video stream per recorded monitor, each keeping the
// newest whole frame it received. The streams run on a PipeWire thread of their own; the capture
// loop copies a frame out and waits for the next one.
#include "base/result.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace platform::wayland {

class ScreenStreams {
 public:
  // Connects to the PipeWire nodes announced, one per monitor, in that order: through the user's
  // PipeWire socket, or through `fd` (taken over) when the portal opened the connection.
  static Result<std::unique_ptr<ScreenStreams>> connect(const std::vector<std::uint32_t>& nodes,
                                                        int fd = -1);
  ~ScreenStreams();
  ScreenStreams(const ScreenStreams&) = delete;
  ScreenStreams& operator=(const ScreenStreams&) = delete;

  // The number of the newest whole frame of stream `i`: 0 before the first, then one more for each
  // frame that arrives. A still screen sends no frames, so the number stays.
  std::uint64_t frameNumber(std::size_t i);

  // Copies the newest frame of stream `i` into `into` (B, G, R, X per pixel, rows `stride` bytes
  // apart) and gives its number; false when none has come yet.
  struct Copied {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t stride = 0;
    std::uint64_t number = 0;
  };
  bool copyNewest(std::size_t i, std::vector<std::uint8_t>& into, Copied& out);

  // Waits until stream `i` has a frame other than number `seen`, `stop` holds or `deadline`
  // passes, and answers whether the frame has come. `stop` is asked under the streams' lock, after
  // every frame and every notify(), so it must only read atomics.
  bool waitNewer(std::size_t i, std::uint64_t seen, std::chrono::steady_clock::time_point deadline,
                 const std::function<bool()>& stop);
  // Makes the waits ask again at once.
  void notify();

  // Where the pointer is on monitor `i`, in its own pixels, as the stream's cursor metadata last
  // said; none while it is on another monitor, or before the stream said anything.
  struct Point {
    std::int32_t x = 0, y = 0;
  };
  std::optional<Point> pointer(std::size_t i);

  struct Stream;  // one pw_stream and its newest frame (screen_streams.cpp)
  // From the PipeWire thread: stream `s` has a new whole frame.
  void received(Stream& s, const std::uint8_t* pixels, std::int32_t w, std::int32_t h,
                std::size_t stride);
  // From the PipeWire thread: the cursor metadata of stream `s` placed the pointer.
  void pointed(Stream& s, std::optional<Point> at);

 private:
  ScreenStreams() = default;

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  std::vector<std::unique_ptr<Stream>> streams_;

  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace platform::wayland
