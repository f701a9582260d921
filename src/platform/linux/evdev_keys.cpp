#include "platform/linux/evdev_keys.hpp"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <cstring>

namespace platform::wayland {

namespace {

struct Named {
  const char* name;
  std::uint32_t code;
};

// XKB's names for the places of the main block (the evdev keycodes file), as vk_keysym.cpp uses
// them; AC12 is BKSL's other name.
constexpr Named positions[] = {
    {"TLDE", KEY_GRAVE},      {"AE11", KEY_MINUS},       {"AE12", KEY_EQUAL},
    {"AD11", KEY_LEFTBRACE},  {"AD12", KEY_RIGHTBRACE},  {"AC10", KEY_SEMICOLON},
    {"AC11", KEY_APOSTROPHE}, {"BKSL", KEY_BACKSLASH},   {"AC12", KEY_BACKSLASH},
    {"AB08", KEY_COMMA},      {"AB09", KEY_DOT},         {"AB10", KEY_SLASH},
    {"AB11", KEY_RO},         {"LSGT", KEY_102ND},
};

struct Fixed {
  std::uint32_t keysym;
  std::uint32_t code;
};

constexpr Fixed fixedKeys[] = {
    {XK_BackSpace, KEY_BACKSPACE},
    {XK_Tab, KEY_TAB},
    {XK_Return, KEY_ENTER},
    {XK_KP_Enter, KEY_KPENTER},
    {XK_Escape, KEY_ESC},
    {XK_space, KEY_SPACE},
    {XK_Shift_L, KEY_LEFTSHIFT},
    {XK_Shift_R, KEY_RIGHTSHIFT},
    {XK_Control_L, KEY_LEFTCTRL},
    {XK_Control_R, KEY_RIGHTCTRL},
    {XK_Alt_L, KEY_LEFTALT},
    {XK_Alt_R, KEY_RIGHTALT},  // AltGr where the layout has one: the same key
    {XK_Super_L, KEY_LEFTMETA},
    {XK_Super_R, KEY_RIGHTMETA},
    {XK_Menu, KEY_COMPOSE},
    {XK_Caps_Lock, KEY_CAPSLOCK},
    {XK_Num_Lock, KEY_NUMLOCK},
    {XK_Scroll_Lock, KEY_SCROLLLOCK},
    {XK_Pause, KEY_PAUSE},
    {XK_Break, KEY_PAUSE},  // Ctrl+Pause
    {XK_Print, KEY_SYSRQ},
    {XK_Insert, KEY_INSERT},
    {XK_Delete, KEY_DELETE},
    {XK_Home, KEY_HOME},
    {XK_End, KEY_END},
    {XK_Prior, KEY_PAGEUP},
    {XK_Next, KEY_PAGEDOWN},
    {XK_Left, KEY_LEFT},
    {XK_Up, KEY_UP},
    {XK_Right, KEY_RIGHT},
    {XK_Down, KEY_DOWN},
    // The keypad, with or without Num Lock: the same keys.
    {XK_KP_Insert, KEY_KP0},
    {XK_KP_End, KEY_KP1},
    {XK_KP_Down, KEY_KP2},
    {XK_KP_Next, KEY_KP3},
    {XK_KP_Left, KEY_KP4},
    {XK_KP_Begin, KEY_KP5},
    {XK_KP_Right, KEY_KP6},
    {XK_KP_Home, KEY_KP7},
    {XK_KP_Up, KEY_KP8},
    {XK_KP_Prior, KEY_KP9},
    {XK_KP_Delete, KEY_KPDOT},
    {XK_KP_0, KEY_KP0},
    {XK_KP_1, KEY_KP1},
    {XK_KP_2, KEY_KP2},
    {XK_KP_3, KEY_KP3},
    {XK_KP_4, KEY_KP4},
    {XK_KP_5, KEY_KP5},
    {XK_KP_6, KEY_KP6},
    {XK_KP_7, KEY_KP7},
    {XK_KP_8, KEY_KP8},
    {XK_KP_9, KEY_KP9},
    {XK_KP_Multiply, KEY_KPASTERISK},
    {XK_KP_Add, KEY_KPPLUS},
    {XK_KP_Subtract, KEY_KPMINUS},
    {XK_KP_Decimal, KEY_KPDOT},
    {XK_KP_Separator, KEY_KPDOT},  // the keypad's decimal key, whatever the layout prints on it
    {XK_KP_Divide, KEY_KPSLASH},
    {XK_0, KEY_0},
    {XK_1, KEY_1},
    {XK_2, KEY_2},
    {XK_3, KEY_3},
    {XK_4, KEY_4},
    {XK_5, KEY_5},
    {XK_6, KEY_6},
    {XK_7, KEY_7},
    {XK_8, KEY_8},
    {XK_9, KEY_9},
    {XK_F1, KEY_F1},
    {XK_F2, KEY_F2},
    {XK_F3, KEY_F3},
    {XK_F4, KEY_F4},
    {XK_F5, KEY_F5},
    {XK_F6, KEY_F6},
    {XK_F7, KEY_F7},
    {XK_F8, KEY_F8},
    {XK_F9, KEY_F9},
    {XK_F10, KEY_F10},
    {XK_F11, KEY_F11},
    {XK_F12, KEY_F12},
    {XK_F13, KEY_F13},
    {XK_F14, KEY_F14},
    {XK_F15, KEY_F15},
    {XK_F16, KEY_F16},
    {XK_F17, KEY_F17},
    {XK_F18, KEY_F18},
    {XK_F19, KEY_F19},
    {XK_F20, KEY_F20},
    {XK_F21, KEY_F21},
    {XK_F22, KEY_F22},
    {XK_F23, KEY_F23},
    {XK_F24, KEY_F24},
};

}  // namespace

std::uint32_t evdevAtPosition(const char* name) {
  if (!name) return 0;
  for (const Named& p : positions)
    if (std::strcmp(p.name, name) == 0) return p.code;
  return 0;
}

WaylandKey waylandKey(const x11::VkKey& key) {
  if (key.position && *key.position)
    if (const std::uint32_t code = evdevAtPosition(key.position))
      return {WaylandKey::evdev, code};
  if (!key.keysym) return {};
  for (const Fixed& f : fixedKeys)
    if (f.keysym == key.keysym) return {WaylandKey::evdev, f.code};
  return {WaylandKey::keysym, key.keysym};
}

}  // namespace platform::wayland
