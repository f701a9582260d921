#include "platform/linux/x11_display.hpp"
#include "platform/platform.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform::x11 {

namespace {

thread_local int recorded = 0;

int recordError(Display*, XErrorEvent* e) {
  if (!recorded) recorded = e->error_code;
  return 0;
}

std::mutex lostMu;
std::function<void()> lostHandler;  // under lostMu
std::atomic<bool> lost{false};

// Xlib calls this when a connection breaks and ends the process (exit 1) if it returns. Every
// thread with a connection gets here when the server goes, possibly at once; the first hands the
// end to a fresh thread and all of them wait here for it. The end does not run on the thread that
// noticed: that thread's other per-thread X state (an input-block connection, say) would be used
// again on the way out and bring it straight back here.
int connectionLost(Display*) {
  if (!lost.exchange(true)) {
    std::function<void()> fn;
    {
      std::lock_guard lock(lostMu);
      fn = lostHandler;
    }
    if (!fn) return 0;  // nobody asked to be told: Xlib's own ending
    std::thread(std::move(fn)).detach();
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

Display* toolkitDisplay = nullptr;
XErrorHandler toolkitHandler = nullptr;

int dispatchError(Display* d, XErrorEvent* e) {
  if (d == toolkitDisplay && toolkitHandler) return toolkitHandler(d, e);
  return recordError(d, e);
}

}  // namespace

void keepHandlersBeside(Display* toolkit) {
  XErrorHandler previous = XSetErrorHandler(dispatchError);
  if (previous != recordError && previous != dispatchError) toolkitHandler = previous;
  toolkitDisplay = toolkit;
  XSetIOErrorHandler(connectionLost);
}

void initXlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(recordError);
    XSetIOErrorHandler(connectionLost);
  });
}

DisplayPtr openDisplay() {
  initXlib();
  return DisplayPtr(XOpenDisplay(nullptr));
}

void clearError() { recorded = 0; }

int lastError() { return recorded; }

}  // namespace platform::x11

namespace platform {

void watchDisplay(std::function<void()> onLost) {
  {
    std::lock_guard lock(x11::lostMu);
    x11::lostHandler = std::move(onLost);
  }
  // Opened here rather than on the thread, so that the watch is in place when this returns.
  Display* d = x11::openDisplay().release();
  if (!d) return;
  // Selects no events: the only thing that ends the wait is the connection breaking.
  std::thread([d] {
    nameThisThread("x11");
    XEvent ev;
    for (;;) XNextEvent(d, &ev);
  }).detach();
}

}  // namespace platform
