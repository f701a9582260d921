/*
 * Looks up top-level windows by what they publish in X properties, and activates them or reads and
 * replaces their icon. findWindow goes through the list from topLevels and tests each window's
 * title, class and process id; the other public functions act on a Window the caller already has.
 * Nothing is kept between calls, and Xlib's buffers are copied and freed before each helper
 * returns. A window that vanishes midway reads as having no properties, provided the installed X
 * error handler returns.
 */
#include "platform/linux/window_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace platform::x11 {

namespace {

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A property's items, as Xlib hands them out (format 32 items are longs).
template <typename T>
std::vector<T> property(Display* d, Window w, Atom name, Atom type) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<T> out;
  // The length counts 32-bit units, so at most 256 KiB is read and a longer value is cut there. T
  // has to suit the property's format: char for 8, a long-sized type for 32.
  if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (actual == type) out.assign(reinterpret_cast<T*>(data), reinterpret_cast<T*>(data) + count);
    XFree(data);
  }
  return out;
}

std::string title(Display* d, Window w) {
  auto utf8 = property<char>(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"));
  if (!utf8.empty()) return {utf8.begin(), utf8.end()};
  // WM_NAME counts only when its type is STRING; with another type the title comes back empty.
  auto plain = property<char>(d, w, XA_WM_NAME, XA_STRING);
  return {plain.begin(), plain.end()};
}

std::string classOf(Display* d, Window w) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return {};
  std::string out = hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return out;
}

std::vector<Window> topLevels(Display* d) {
  const Window root = DefaultRootWindow(d);
  auto clients = property<Window>(d, root, atom(d, "_NET_CLIENT_LIST"), XA_WINDOW);
  // A missing list and an empty one look alike here, and both lead to the root's children.
  if (!clients.empty()) return clients;
  Window parent, rootOut, *children = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, root, &rootOut, &parent, &children, &n) && children) {
    out.assign(children, children + n);
    XFree(children);
  }
  return out;
}

bool minimised(Display* d, Window w) {
  const Atom hidden = atom(d, "_NET_WM_STATE_HIDDEN");
  for (Atom a : property<Atom>(d, w, atom(d, "_NET_WM_STATE"), XA_ATOM))
    if (a == hidden) return true;
  const Atom wmState = atom(d, "WM_STATE");
  // WM_STATE serves as its own property type, and its first item is the ICCCM state.
  auto state = property<long>(d, w, wmState, wmState);
  return !state.empty() && state[0] == IconicState;
}

}  // namespace

std::optional<Window> findWindow(Display* d, const std::string& wanted,
                                 const std::string& wmClass) {
  const Atom pidAtom = atom(d, "_NET_WM_PID");
  for (Window w : topLevels(d)) {
    if (title(d, w) != wanted || (!wmClass.empty() && classOf(d, w) != wmClass)) continue;
    // A window that publishes no process id stays a candidate.
    auto pid = property<long>(d, w, pidAtom, XA_CARDINAL);
    if (!pid.empty() && pid[0] == ::getpid()) continue;
    return w;
  }
  return std::nullopt;
}

std::pair<unsigned long, unsigned long> iconSize(Display* d, Window w) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::pair<unsigned long, unsigned long> size{0, 0};
  // Two units cover just the width and height, so the pixels are never transferred; a shorter
  // property fails the count test and leaves 0 × 0.
  if (XGetWindowProperty(d, w, atom(d, "_NET_WM_ICON"), 0, 2, False, XA_CARDINAL, &actual, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (actual == XA_CARDINAL && count == 2) {
      const auto* v = reinterpret_cast<unsigned long*>(data);
      size = {v[0], v[1]};
    }
    XFree(data);
  }
  return size;
}

void raiseWindow(Display* d, Window w) {
  // ICCCM's way back from a minimised state is mapping the window again; EWMH window managers
  // also restore a window they are asked to activate.
  if (minimised(d, w)) XMapWindow(d, w);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = atom(d, "_NET_ACTIVE_WINDOW");
  ev.xclient.format = 32;
  // Source 2, a pager: the request comes from the user's action elsewhere (a second start, the
  // tray), so window managers grant it past their focus-stealing prevention.
  ev.xclient.data.l[0] = 2;
  ev.xclient.data.l[1] = CurrentTime;
  // Window managers listen on the root with these masks, so the request goes there and not to the
  // window itself.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
  XRaiseWindow(d, w);
  // Without the flush the requests could sit in Xlib's buffer until a later call on this
  // connection.
  XFlush(d);
}

void setWindowIcon(Display* d, Window w, int width, int height,
                   const std::vector<unsigned long>& argb) {
  // Width and height precede the pixels: a 2 × 2 icon makes 6 items, and that item count, not
  // bytes, is what XChangeProperty takes.
  std::vector<unsigned long> data{static_cast<unsigned long>(width),
                                  static_cast<unsigned long>(height)};
  data.insert(data.end(), argb.begin(), argb.end());
  XChangeProperty(d, w, atom(d, "_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
  XFlush(d);
}

}  // namespace platform::x11
