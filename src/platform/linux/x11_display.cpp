#include "platform/linux/x11_display.hpp"

#include <mutex>

namespace platform::x11 {

namespace {

thread_local int recorded = 0;

int recordError(Display*, XErrorEvent* e) {
  if (!recorded) recorded = e->error_code;
  return 0;
}

}  // namespace

void initXlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(recordError);
  });
}

DisplayPtr openDisplay() {
  initXlib();
  return DisplayPtr(XOpenDisplay(nullptr));
}

void clearError() { recorded = 0; }

int lastError() { return recorded; }

}  // namespace platform::x11
