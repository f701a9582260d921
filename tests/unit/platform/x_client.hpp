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
      struct timespec ts{0, 2'000'000};
      nanosleep(&ts, nullptr);
    }
  }
  return false;
}
