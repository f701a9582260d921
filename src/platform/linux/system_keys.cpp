#include "platform/linux/system_keys.hpp"
#include "platform/linux/vk_keysym.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <set>

namespace platform::x11 {

namespace {

const std::vector<int>* keycodesOf(const KeyboardMap& map, unsigned long keysym) {
  for (const auto& [sym, codes] : map.keycodes)
    if (sym == keysym) return &codes;
  return nullptr;
}

// The bit of the first modifier that one of `keysyms` sets; 0 when none does.
unsigned modifierOf(const KeyboardMap& map, std::initializer_list<unsigned long> keysyms) {
  for (int bit = 0; bit < modifierCount; ++bit)
    for (unsigned long sym : map.modifiers[static_cast<std::size_t>(bit)])
      if (std::find(keysyms.begin(), keysyms.end(), sym) != keysyms.end()) return 1u << bit;
  return 0;
}

// Codes Windows marks extended although no plain key shares them.
bool alwaysExtended(int vk) {
  switch (vk) {
    case 0x2C:  // Print Screen
    case 0x5B:  // left Windows key
    case 0x5C:  // right Windows key
    case 0x5D:  // menu key
    case 0x6F:  // keypad divide
    case 0x90:  // Num Lock
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<KeyGrab> systemKeyGrabs(const KeyboardMap& map) {
  std::map<int, std::set<unsigned>> grabs;
  auto add = [&](unsigned long keysym, unsigned required) {
    const auto* codes = keycodesOf(map, keysym);
    if (!codes) return;
    for (int code : *codes) {
      if (required == anyModifier) {
        grabs[code].insert(anyModifier);
        continue;
      }
      for (unsigned state = 0; state < (1u << modifierCount); ++state)
        if (state & required) grabs[code].insert(state);
    }
  };
  add(XK_Super_L, anyModifier);
  add(XK_Super_R, anyModifier);
  if (const unsigned alt = modifierOf(map, {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R})) {
    add(XK_Tab, alt);
    add(XK_Escape, alt);
    add(XK_F4, alt);
  }
  add(XK_Escape, controlMask);

  std::vector<KeyGrab> out;
  for (const auto& [code, states] : grabs) out.push_back({code, {states.begin(), states.end()}});
  return out;
}

std::vector<int> physicalKeyboards(const std::vector<InputDevice>& devices) {
  std::vector<int> out;
  for (const auto& dev : devices)
    if (dev.slaveKeyboard && dev.name.find("XTEST") == std::string::npos) out.push_back(dev.id);
  return out;
}

std::optional<KeyEvent> keyEventFor(unsigned long keysym, bool down) {
  if (keysym == 0) return std::nullopt;
  // Extended codes first: the navigation block's Delete is the extended twin of the keypad's.
  for (bool ext : {true, false})
    for (int vk = 1; vk < 256; ++vk) {
      if (vkToKey(vk, ext).keysym != keysym) continue;
      const bool twin = vkToKey(vk, !ext).keysym != keysym;
      if (ext && !twin) continue;  // the same key either way: decided below
      return KeyEvent{vk, ext || alwaysExtended(vk), down};
    }
  return std::nullopt;
}

}  // namespace platform::x11
