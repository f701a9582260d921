#pragma once
// Which keys the low-level keyboard hook takes from the desktop. Pure: the hook procedure asks
// Windows for the window in front and for Ctrl, and this decides.
#include "platform/key_capture.hpp"

#include <array>
#include <functional>
#include <optional>

namespace platform::win {

// KBDLLHOOKSTRUCT flags.
inline constexpr unsigned llkhfExtended = 0x01, llkhfInjected = 0x10, llkhfAltDown = 0x20;

class HookRules {
 public:
  // The key to hand to the page when this one is taken, nothing when it passes on. Taken: a press
  // of a Windows key, of Tab, Esc or F4 with Alt, or of Esc with Ctrl, while the capture is on and
  // the interface is in front; and the release of every key whose press was taken, whatever the
  // capture and the window say by then. Keys typed by programs never are. `inFront` and
  // `ctrlHeld` are asked only for a press that would be taken, since the hook runs for every key
  // of the desktop.
  std::optional<KeyEvent> decide(int vk, unsigned flags, bool press, bool captureOn,
                                 const std::function<bool()>& inFront,
                                 const std::function<bool()>& ctrlHeld);

 private:
  std::array<bool, 256> held_{};  // presses taken whose release is due
};

}  // namespace platform::win
