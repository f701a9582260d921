#pragma once
// Opening per-thread X connections. Each thread that talks to X owns its own Display.
#include <X11/Xlib.h>

#include <memory>

namespace platform::x11 {

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Makes Xlib thread-aware and replaces its default error handler, which would end the process on
// the first protocol error (a requestor window that vanished, a refused shared-memory attach...),
// and its I/O error handler, so that a broken connection reaches watchDisplay's callback.
// Once per process; start-up calls it before any other thread exists.
void initXlib();

// After a toolkit opened its connection `toolkit` and set Xlib's handlers to its own: the
// program's are put back, and protocol errors on `toolkit` go on to the toolkit's handler.
void keepHandlersBeside(Display* toolkit);

// Opens a connection to $DISPLAY; null when there is none. Calls initXlib first.
DisplayPtr openDisplay();

// Protocol errors are recorded per thread, since every thread talks only to its own Display.
// Call XSync before reading, so that the errors of the requests made so far have arrived.
void clearError();
int lastError();  // 0 when none since clearError

}  // namespace platform::x11
