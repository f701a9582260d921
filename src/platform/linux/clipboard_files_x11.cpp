// The copied-files list is asked of the CLIPBOARD owner (the file manager) like any paste: in the
// file manager's own target first, which knows "cut" from "copy", then as a plain URI list.
#include "platform/files.hpp"
#include "platform/linux/copied_files.hpp"
#include "platform/linux/x11_display.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <optional>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto patience = std::chrono::milliseconds(200);
constexpr std::size_t maxNames = 2000;
constexpr long maxPropertyLongs = 4 << 20;  // 16 MiB: far above 2000 names

// The owner's answer for `target`, read from our window's property; nothing when it refused, sent
// it in increments (INCR, which only lists far beyond the names taken would need) or did not
// answer before `deadline`.
std::optional<std::string> ask(Display* d, Window win, Atom target, Clock::time_point deadline) {
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom prop = XInternAtom(d, "ACESSO_REMOTO_ARQUIVOS", False);
  XConvertSelection(d, clipboard, target, prop, win, CurrentTime);
  XFlush(d);
  for (;;) {
    XEvent ev;
    while (XPending(d)) {
      XNextEvent(d, &ev);
      if (ev.type != SelectionNotify || ev.xselection.requestor != win) continue;
      if (ev.xselection.property == None) return std::nullopt;
      Atom type = None;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, win, prop, 0, maxPropertyLongs, True, AnyPropertyType, &type,
                             &format, &n, &after, &data) != Success)
        return std::nullopt;
      std::optional<std::string> text;
      if (data && format == 8 && type != XInternAtom(d, "INCR", False))
        text = std::string(reinterpret_cast<char*>(data), n);
      if (data) XFree(data);
      return text;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

}  // namespace

std::vector<std::string> clipboardFiles() {
  x11::DisplayPtr dpy = x11::openDisplay();
  if (!dpy) return {};
  Display* d = dpy.get();
  const Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const auto deadline = Clock::now() + patience;
  std::vector<std::string> paths;
  if (auto gnome = ask(d, win, XInternAtom(d, "x-special/gnome-copied-files", False), deadline))
    paths = xdg::parseGnomeCopiedFiles(*gnome);
  else if (auto uris = ask(d, win, XInternAtom(d, "text/uri-list", False), deadline))
    paths = xdg::parseUriList(*uris);
  XDestroyWindow(d, win);
  if (paths.size() > maxNames) paths.resize(maxNames);
  return paths;
}

}  // namespace platform
