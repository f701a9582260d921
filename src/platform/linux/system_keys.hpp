#pragma once
// What keyboard capture grabs on X11, worked out from the server's keyboard description so that
// key_capture_x11.cpp only sends the requests. Pure: no X connection.
#include "platform/key_capture.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

// The core protocol's eight modifier bits, Shift (bit 0) to Mod5 (bit 7).
inline constexpr int modifierCount = 8;
inline constexpr unsigned shiftMask = 1u << 0, lockMask = 1u << 1, controlMask = 1u << 2;
// XIAnyModifier: the grab holds whatever modifiers are down.
inline constexpr unsigned anyModifier = 1u << 31;

// The server's keyboard, as much of it as the grabs need.
struct KeyboardMap {
  // keysym -> every keycode that produces it unshifted
  std::vector<std::pair<unsigned long, std::vector<int>>> keycodes;
  // For each modifier bit, the keysyms of the keys that set it (XGetModifierMapping).
  std::array<std::vector<unsigned long>, modifierCount> modifiers;
};

// One passive grab: a keycode held with any of these modifier states.
struct KeyGrab {
  int keycode = 0;
  std::vector<unsigned> modifiers;
  bool operator==(const KeyGrab&) const = default;
};

// The combinations Windows itself acts on, as grabs: the Super (Windows) keys whatever else is
// held; Tab, Escape and F4 with Alt; Escape with Ctrl. "With Alt" means Alt and any other
// modifiers, Caps Lock and Num Lock among them, as the Windows hook sees an Alt+Tab while Shift is
// down too. A keysym the keyboard lacks is left out; so are the Alt grabs when no key sets a
// modifier to Alt.
std::vector<KeyGrab> systemKeyGrabs(const KeyboardMap& map);

// An input device as XIQueryDevice lists it.
struct InputDevice {
  int id = 0;
  bool slaveKeyboard = false;
  std::string name;
};

// The devices to grab on: the slave keyboards but the XTEST ones, which carry the keys programs
// inject (the technician's own, typed into this desktop, among them).
std::vector<int> physicalKeyboards(const std::vector<InputDevice>& devices);

// What the page gets for a key the capture took, from its unshifted keysym: the Windows code of
// the same key. Nothing for a key with no Windows code.
std::optional<KeyEvent> keyEventFor(unsigned long keysym, bool down);

}  // namespace platform::x11
