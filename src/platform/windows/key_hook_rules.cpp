#include "platform/windows/key_hook_rules.hpp"

namespace platform::win {

namespace {

constexpr int vkTab = 0x09, vkEscape = 0x1B, vkLWin = 0x5B, vkRWin = 0x5C, vkF4 = 0x73;

}  // namespace

std::optional<KeyEvent> HookRules::decide(int vk, unsigned flags, bool press, bool captureOn,
                                          const std::function<bool()>& inFront,
                                          const std::function<bool()>& ctrlHeld) {
  if (vk < 0 || vk >= 256 || (flags & llkhfInjected)) return std::nullopt;
  const auto i = static_cast<std::size_t>(vk);
  bool take;
  if (press) {
    const bool alt = flags & llkhfAltDown;
    take = captureOn &&
           (vk == vkLWin || vk == vkRWin || (alt && (vk == vkTab || vk == vkEscape || vk == vkF4)) ||
            (vk == vkEscape && ctrlHeld())) &&
           inFront();
  } else {
    take = held_[i];
  }
  if (!take) return std::nullopt;
  held_[i] = press;
  return KeyEvent{vk, (flags & llkhfExtended) != 0, press};
}

}  // namespace platform::win
