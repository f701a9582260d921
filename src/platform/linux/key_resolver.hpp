#pragma once
// Finds the X keycode to press for a key of the VK table, against the server's current keyboard
// map.
#include "platform/linux/vk_keysym.hpp"

#include <X11/Xlib.h>

#include <array>

namespace platform::x11 {

class KeyResolver {
 public:
  void attach(Display* dpy) { dpy_ = dpy; }

  // In order: the key at the named position, a key producing the keysym, one producing the
  // fallback keysym, and last a spare keycode bound to the keysym for the occasion (keys such as
  // F13 that the map lacks). 0 when the key means nothing.
  KeyCode keycodeFor(const VkKey& key);

 private:
  void readEvents();
  KeyCode byPosition(const char* name);
  KeyCode spareFor(KeySym sym);

  Display* dpy_ = nullptr;
  bool namesRead_ = false;
  std::array<std::array<char, 4>, 256> names_{};
  KeyCode spare_ = 0;
  KeySym spareSym_ = 0;
};

}  // namespace platform::x11
