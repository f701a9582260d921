#pragma once
// Keeping the system's own key combinations (the Windows keys, Alt+Tab, Alt+Esc, Alt+F4, Ctrl+Esc)
// from the local desktop while the viewer has the keyboard, so that they reach the remote computer.
#include <functional>
#include <string>

namespace platform {

// One key taken from the desktop: its Windows virtual-key code (1..255), whether Windows calls
// it an extended key, and press or release.
struct KeyEvent {
  int vk = 0;
  bool ext = false;
  bool down = false;
  bool operator==(const KeyEvent&) const = default;
};

// While `on`, the combinations typed on the computer's own keyboards while the interface window
// is in front are taken and handed to `taken`; keys typed by programs (the technician's injected
// input among them) never are. The first call with `on` starts the capture with that call's
// `taken` for the rest of the process; later calls only switch it, and switching off lets the
// keys go at once. A key whose press was taken also has its release taken. `taken` runs on the
// capture's own thread and must not block; so does `note`, with a line for the log when the
// capture cannot take a combination (another program holds it). A switch returns once the
// desktop has applied it, or after a second at most; switching off when off returns at once.
// Without a display, or where the system has no way to take keys, nothing is taken.
void captureSystemKeys(bool on, std::function<void(const KeyEvent&)> taken,
                       std::function<void(const std::string&)> note = {});

}  // namespace platform
