#pragma once
// JPEG encoding of a region of a captured frame, straight from its pixels.
#include "base/result.hpp"
#include "platform/capture.hpp"
#include "platform/rect.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform {

// Baseline JPEG, 4:2:0 chroma, fast DCT. One encoder per thread; it owns one output buffer, sized
// once for the largest region it has seen, so encoding allocates nothing in the steady state.
class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Encodes `region` of `frame` at `quality` (1..100). On success `out` covers `prefix` bytes
  // left for the caller (a message header, so the result goes out without a copy) followed by
  // the JPEG file. `out` stays valid until the next call.
  Result<> encode(const Frame& frame, Rect region, int quality, std::size_t prefix,
                  std::span<std::uint8_t>& out);

 private:
  struct State;
  std::unique_ptr<State> st_;
};

}  // namespace platform
