/*
 * Reads the root window's size from the X server and returns it whole or, with RandR, as monitor
 * rectangles cut to its bounds.
 */
#include "platform/linux/monitors_x11.hpp"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace platform::x11 {

std::vector<Rect> listMonitors(Display* dpy, Window root, bool randrMonitors) {
  Window rootRet;
  int x, y;
  unsigned w = 0, h = 0, border, depth;
  if (!XGetGeometry(dpy, root, &rootRet, &x, &y, &w, &h, &border, &depth)) return {};
  const Rect screen{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};

  if (!randrMonitors) return screen.empty() ? std::vector<Rect>{} : std::vector<Rect>{screen};

  std::vector<Rect> out;
  int n = 0;
  XRRMonitorInfo* mons = XRRGetMonitors(dpy, root, True, &n);
  for (int i = 0; i < n; ++i) {
    Rect r{mons[i].x, mons[i].y, mons[i].x + mons[i].width, mons[i].y + mons[i].height};
    // On a root window 1920 wide, a monitor from x 1800 to 3720 becomes 1800 to 1920; one wholly
    // to the right gets a left edge no smaller than its right.
    r = {std::max(r.left, screen.left), std::max(r.top, screen.top),
         std::min(r.right, screen.right), std::min(r.bottom, screen.bottom)};
    if (!r.empty()) out.push_back(r);
  }
  if (mons) XRRFreeMonitors(mons);
  return out;
}

}  // namespace platform::x11
