#pragma once
// Top-level windows on an X11 desktop, found and handled the EWMH way: the window manager's client
// list, UTF-8 titles, activation requests.
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::x11 {

// The first top-level window titled exactly `title`, and, when `wmClass` is not empty, whose
// WM_CLASS class is `wmClass`. Without a window manager the root's children are searched. Windows
// of this process are passed over: the toolkit's tray icon carries the program's name as its title.
std::optional<Window> findWindow(Display* d, const std::string& title, const std::string& wmClass);

// Restores the window if minimised and asks the window manager to activate it.
void raiseWindow(Display* d, Window w);

// The size of the first picture in the window's _NET_WM_ICON; 0 × 0 when it has none.
std::pair<unsigned long, unsigned long> iconSize(Display* d, Window w);

// Sets the window's _NET_WM_ICON to the picture `argb` (width × height pixels, 0xAARRGGBB).
void setWindowIcon(Display* d, Window w, int width, int height,
                   const std::vector<unsigned long>& argb);

}  // namespace platform::x11
