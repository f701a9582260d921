#pragma once
// The test's own X client: another program on the same display, as a user's application would be.
#include <X11/Xlib.h>

#include <chrono>
#include <functional>

// Reads events of `d` until `pred` accepts one (true) or `limit` passes (false).
inline bool waitForEvent(Display* d, XEvent& ev, const std::function<bool(const XEvent&)>& pred,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    while (XPending(d)) {
      XNextEvent(d, &ev);
      if (pred(ev)) return true;
    }
    XSync(d, False);
    if (!XPending(d)) {
      struct timespec ts {
        0, 2'000'000
      };
      nanosleep(&ts, nullptr);
    }
  }
  return false;
}

// Draws on the root window as a desktop would; colours are 0xRRGGBB on the 24-bit screen.
struct RootPainter {
  Display* d = nullptr;
  Window root = 0;
  GC gc{};

  bool open() {
    d = XOpenDisplay(nullptr);
    if (!d) return false;
    root = DefaultRootWindow(d);
    gc = XCreateGC(d, root, 0, nullptr);
    return true;
  }
  ~RootPainter() {
    if (!d) return;
    XFreeGC(d, gc);
    XCloseDisplay(d);
  }

  void fill(unsigned long rgb, int x, int y, int w, int h) {
    XSetForeground(d, gc, rgb);
    XFillRectangle(d, root, gc, x, y, w, h);
    XSync(d, False);
  }
};
