#pragma once
// One reusable buffer of root-window pixels, filled through MIT-SHM when the server allows it.
#include "base/result.hpp"
#include "platform/capture.hpp"
#include "platform/rect.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace platform::x11 {

class ScreenBuffer {
 public:
  ScreenBuffer() = default;
  ~ScreenBuffer();
  ScreenBuffer(const ScreenBuffer&) = delete;
  ScreenBuffer& operator=(const ScreenBuffer&) = delete;

  void attach(Display* dpy, bool useShm) {
    dpy_ = dpy;
    useShm_ = useShm;
  }

  // Copies rectangle `r` of `root` into this buffer; the buffer is reallocated only when the
  // size changes. A refused shared-memory segment (a remote display) falls back to XGetImage for
  // the rest of this buffer's life.
  Result<> grab(Window root, Rect r);

  Frame frame() const;

 private:
  bool createShm(int w, int h);
  void release();

  Display* dpy_ = nullptr;
  bool useShm_ = false;
  XImage* img_ = nullptr;
  bool isShm_ = false;
  XShmSegmentInfo seg_{};
};

}  // namespace platform::x11
