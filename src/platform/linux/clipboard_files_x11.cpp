// What was copied is asked of the CLIPBOARD owner like any paste. The copied-files list: in the
// file manager's own target first, which knows "cut" from "copy", then as a plain URI list; text:
// as UTF-8. Only targets the owner lists in its TARGETS are asked for, since some owners (xclip)
// answer any target with the same data.
#include "platform/files.hpp"
#include "platform/linux/copied_files.hpp"
#include "platform/linux/x11_backend.hpp"
#include "platform/linux/x11_display.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// For the answer, and for each increment: a busy file manager may take a while; one that never
// answers costs this much before the pull says nothing was copied.
constexpr auto patience = std::chrono::seconds(1);
constexpr std::size_t maxNames = 2000;
constexpr long maxPropertyLongs = 4 << 20;        // 16 MiB: far above 2000 names
constexpr std::size_t maxListBytes = 16u << 20;  // the same bound for a list sent in increments

// The next event that `wanted` accepts, or nothing once `deadline` has passed.
template <class Wanted>
std::optional<XEvent> nextEvent(Display* d, Wanted wanted, Clock::time_point deadline) {
  for (;;) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (wanted(ev)) return ev;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

struct Property {
  Atom type = None;
  std::optional<std::string> bytes;  // set when the value is 8-bit data
  std::vector<Atom> atoms;           // the value when it is a list of atoms
};

// Reads and deletes our window's property; the deletion is what asks an incremental sender for more.
Property take(Display* d, Window win, Atom prop) {
  Property out;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, win, prop, 0, maxPropertyLongs, True, AnyPropertyType, &out.type,
                         &format, &n, &after, &data) != Success)
    return out;
  if (data && format == 8) out.bytes = std::string(reinterpret_cast<char*>(data), n);
  // Xlib hands 32-bit items over as longs.
  if (data && format == 32 && out.type == XA_ATOM) {
    const auto* items = reinterpret_cast<const long*>(data);
    out.atoms.assign(items, items + n);
  }
  if (data) XFree(data);
  return out;
}

// Converts CLIPBOARD to `target` into our window's property; false when the owner refused or did
// not answer before `deadline`.
bool convert(Display* d, Window win, Atom target, Atom prop, Clock::time_point deadline) {
  XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), target, prop, win, CurrentTime);
  XFlush(d);
  auto notify = nextEvent(
      d, [&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.requestor == win; },
      deadline);
  return notify && notify->xselection.property != None;
}

// The targets the owner offers; none when there is no owner or it did not answer.
std::vector<Atom> offered(Display* d, Window win, Clock::time_point deadline) {
  const Atom prop = XInternAtom(d, "ACESSO_REMOTO_ALVOS", False);
  if (!convert(d, win, XInternAtom(d, "TARGETS", False), prop, deadline)) return {};
  return take(d, win, prop).atoms;
}

// The owner's answer for `target`, read from our window's property; nothing when it refused or
// did not answer before `deadline`. Owners send long lists (GTK: above 256 KiB, some 2000 long
// paths) in increments (INCR): each piece arrives as a new value of the property, and an empty
// one ends the list. `win` must select PropertyChangeMask.
std::optional<std::string> ask(Display* d, Window win, Atom target, Clock::time_point deadline) {
  const Atom prop = XInternAtom(d, "ACESSO_REMOTO_ARQUIVOS", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  if (!convert(d, win, target, prop, deadline)) return std::nullopt;
  Property first = take(d, win, prop);
  if (first.type != incr) return first.bytes;

  std::string list;
  for (;;) {
    auto piece = nextEvent(
        d,
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == win &&
                 e.xproperty.atom == prop && e.xproperty.state == PropertyNewValue;
        },
        Clock::now() + patience);
    if (!piece) return std::nullopt;
    Property part = take(d, win, prop);
    if (!part.bytes) return std::nullopt;
    if (part.bytes->empty()) return list;
    list += *part.bytes;
    if (list.size() > maxListBytes) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> x11::clipboardText() {
  x11::DisplayPtr dpy = x11::openDisplay();
  if (!dpy) return std::nullopt;
  Display* d = dpy.get();
  const Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, win, PropertyChangeMask);
  const auto deadline = Clock::now() + patience;
  const std::vector<Atom> targets = offered(d, win, deadline);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  std::optional<std::string> text;
  if (std::find(targets.begin(), targets.end(), utf8) != targets.end())
    text = ask(d, win, utf8, deadline);
  XDestroyWindow(d, win);
  return text;
}

std::vector<std::string> x11::clipboardFiles() {
  x11::DisplayPtr dpy = x11::openDisplay();
  if (!dpy) return {};
  Display* d = dpy.get();
  const Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, win, PropertyChangeMask);
  const auto deadline = Clock::now() + patience;
  const std::vector<Atom> targets = offered(d, win, deadline);
  const auto offers = [&](Atom a) {
    return std::find(targets.begin(), targets.end(), a) != targets.end();
  };
  const Atom gnomeTarget = XInternAtom(d, "x-special/gnome-copied-files", False);
  const Atom uriTarget = XInternAtom(d, "text/uri-list", False);
  std::vector<std::string> paths;
  if (offers(gnomeTarget)) {
    if (auto gnome = ask(d, win, gnomeTarget, deadline)) paths = xdg::parseGnomeCopiedFiles(*gnome);
  } else if (offers(uriTarget)) {
    if (auto uris = ask(d, win, uriTarget, deadline)) paths = xdg::parseUriList(*uris);
  }
  XDestroyWindow(d, win);
  if (paths.size() > maxNames) paths.resize(maxNames);
  return paths;
}

}  // namespace platform
