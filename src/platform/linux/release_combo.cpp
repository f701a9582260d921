#include "platform/linux/release_combo.hpp"

#include <X11/keysym.h>

namespace platform {

bool ReleaseCombo::key(int device, int keycode, unsigned long keysym, bool down) {
  const std::pair<int, int> k{device, keycode};
  std::set<std::pair<int, int>>* held = nullptr;
  if (keysym == XK_Control_L || keysym == XK_Control_R) held = &ctrl_;
  if (keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L || keysym == XK_Meta_R)
    held = &alt_;
  if (held) {
    if (down)
      held->insert(k);
    else
      held->erase(k);
    return false;
  }
  // Keypad Del with Num Lock off is Delete to the user as well.
  return down && (keysym == XK_Delete || keysym == XK_KP_Delete) && !ctrl_.empty() && !alt_.empty();
}

}  // namespace platform
