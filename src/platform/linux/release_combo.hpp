#pragma once
// Recognises Ctrl+Alt+Del on the keyboards an input block has taken from the desktop. X11 keeps
// no key combination for itself (the kernel acts on Ctrl+Alt+Del only on a text console, and a
// desktop's own binding listens on the master keyboard, which a floating keyboard no longer
// feeds), so the combination the local user knows from Windows can serve here too.
#include <set>
#include <utility>

namespace platform {

class ReleaseCombo {
 public:
  // One key of a blocked keyboard, by device and keycode (so a key held on one keyboard and let go
  // on another is not confused) and by its unshifted keysym. True when this press of Delete finds
  // a Ctrl and an Alt key held, in either order and on any blocked keyboard.
  bool key(int device, int keycode, unsigned long keysym, bool down);

 private:
  std::set<std::pair<int, int>> ctrl_, alt_;
};

}  // namespace platform
