#pragma once
// How a key of the VK table (vk_keysym.hpp) is pressed through mutter's remote desktop session:
// by evdev code where the key has a fixed place on a PC keyboard (modifiers, function and
// navigation keys, the keypad, digits, and the punctuation keys named by their place, whose
// character the host's own layout decides, as on Windows), by keysym otherwise (letters, which
// the layout places, and the rarer keys), for mutter to find in its keymap.
#include "platform/linux/vk_keysym.hpp"

#include <cstdint>

namespace platform::wayland {

struct WaylandKey {
  enum Kind : std::uint8_t { none, evdev, keysym };
  Kind kind = none;
  std::uint32_t value = 0;
  friend bool operator==(const WaylandKey&, const WaylandKey&) = default;
};

WaylandKey waylandKey(const x11::VkKey& key);

// The evdev code of the key at an XKB position ("AC10"); 0 for a name it does not know.
std::uint32_t evdevAtPosition(const char* name);

}  // namespace platform::wayland
