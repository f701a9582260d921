#pragma once
// Screen capture of one display into a reused pixel buffer.
#include "base/result.hpp"
#include "platform/rect.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// A view of captured pixels: 4 bytes per pixel in B, G, R, X order (a little-endian 0xXXRRGGBB
// word), `stride` bytes from one row to the next. The image's own coordinates start at (0, 0).
// The fourth byte is whatever the display system leaves there; it is stable between captures of
// the same screen, so byte comparison of two frames is meaningful.
struct Frame {
  const std::uint8_t* pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::size_t stride = 0;

  const std::uint8_t* row(std::int32_t y) const {
    return pixels + static_cast<std::size_t>(y) * stride;
  }
};

struct Capture {
  Frame frame;                // valid until the second captureDisplay after this one
  Rect rect;                  // the display's rectangle on the virtual desktop
  std::int32_t displays = 0;  // number of active displays
  // Where, in the image's own coordinates, the frame may differ from the previous capture's, when
  // the system says (Desktop Duplication does); none when it does not: compare everything.
  std::optional<std::vector<Rect>> dirty;
};

// One capturer per capture loop; it owns its display connection and must be used from one thread.
// It keeps two pixel buffers and alternates between them, so the frame of the previous capture
// stays intact (as the "previous frame") while the next one is taken: no copying of frames.
class Capturer {
 public:
  virtual ~Capturer() = default;

  // Copies display `index` (out of range: the first display) into the buffer not holding the
  // latest frame. Errors: "sem monitor" when there is no display at all; other texts otherwise.
  // On error the latest frame stays as it was.
  virtual Result<> captureDisplay(std::int32_t index, Capture& out) = 0;

  // Whether anything on the screen, or the display layout, may have changed since the last
  // successful captureDisplay; true when it cannot tell. Cheap: at most one round trip to the
  // display server a second. Lets a still screen skip the copy and the compare.
  virtual bool changed() = 0;

  // Waits until changed() would answer true or `deadline` passes, and answers as changed() then
  // does. A loop with nothing to capture sleeps here rather than until its next round, so drawing
  // is taken the moment it lands instead of up to a round later. When changed() cannot tell: true
  // at once.
  virtual bool waitChanged(std::chrono::steady_clock::time_point deadline) = 0;

  // Ends a waitChanged under way, or the next one, at once (it then answers as changed() does).
  // The only call that may come from another thread: the session uses it when the viewer asks
  // for something the loop must act on, or when the session ends.
  virtual void wake() = 0;

  // Where the pointer is on the virtual desktop, as one point of it (its left and top), when the
  // system tells; the picture never shows it. Costs one round trip to the display server.
  struct Point {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  virtual std::optional<Point> pointer() { return std::nullopt; }

  // Whether the local user said no in the desktop's own dialog about sharing the screen (the
  // Wayland portal asks before it gives a picture): captures then keep failing, and the session
  // ends instead of asking again. Always false where the desktop asks nothing.
  virtual bool refused() { return false; }

  // Whether the session's input reaches the desktop: the Wayland portal's dialog can share the
  // screen and leave remote interaction off, and the pointer and keys then go nowhere. Asked after
  // a successful capture; true wherever the desktop asks nothing.
  virtual bool inputAllowed() { return true; }
};

// Whether the screen shown to the user is one of the system's protected desktops (on Windows the
// account control prompt or the lock screen), which this program can neither capture nor send
// input to until it closes. Always false on X11. Costs a few system calls.
bool protectedDesktop();

// Whether the window in front belongs to a program running with more rights than this one (on
// Windows an elevated program while this one is not), which the input this program injects does
// not reach: Windows drops it without a word. False when it cannot tell; always false on X11.
bool elevatedForeground();

// Never fails: without a usable display the capturer answers every capture with "sem monitor".
std::unique_ptr<Capturer> createCapturer();

}  // namespace platform
