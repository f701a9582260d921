#pragma once
// The active displays of an X screen: XRandR monitors, in the order the server lists them.
#include "platform/rect.hpp"

#include <X11/Xlib.h>

#include <vector>

namespace platform::x11 {

// `randrMonitors`: the server speaks RandR 1.5 or later. Without it the whole root window counts
// as one display. Each rectangle is clipped to the root window, which is all that can be read.
std::vector<Rect> listMonitors(Display* dpy, Window root, bool randrMonitors);

}  // namespace platform::x11
