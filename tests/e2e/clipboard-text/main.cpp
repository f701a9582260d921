// What a program does on Ctrl+V: asks the owner of the X CLIPBOARD for its text (UTF8_STRING) and
// prints it as given. Exits 2 when the owner refuses or nobody owns the selection, 3 when no answer
// came within two seconds: the caller asks again rather than wait on an owner that is busy.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom prop = XInternAtom(d, "CLIPBOARD_TEXT", False);
  XConvertSelection(d, clipboard, utf8, prop, win, CurrentTime);
  XFlush(d);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type != SelectionNotify) continue;
      if (ev.xselection.property == None) return 2;
      Atom type = None;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, win, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n,
                             &after, &data) != Success || format != 8)
        return 2;
      std::fwrite(data, 1, n, stdout);
      return 0;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 3;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}
