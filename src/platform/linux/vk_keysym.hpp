#pragma once
// Windows virtual-key codes (as a PC keyboard and the viewer's browser send them) to X keys.
#include <cstdint>

namespace platform::x11 {

struct VkKey {
  // The X keysym meant by the code; 0 when the code means no key.
  std::uint32_t keysym = 0;
  // Used when the keyboard map has no key for `keysym` (a layout whose right Alt is AltGr).
  std::uint32_t fallback = 0;
  // For the punctuation codes, whose meaning depends on the keyboard layout: the XKB name of the
  // key at that place on a PC keyboard ("AC10"), so that the host's own layout decides the
  // character, as it does for these codes on Windows. Empty for the other codes.
  const char* position = "";
};

// `ext` distinguishes the extended keys: the navigation block from the keypad, keypad Enter from
// Enter, right Ctrl and Alt from the left ones. vk outside 1..255 gives no key.
VkKey vkToKey(int vk, bool ext);

}  // namespace platform::x11
