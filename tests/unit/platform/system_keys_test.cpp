#include "platform/linux/system_keys.hpp"

// gtest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <optional>

namespace {

using platform::KeyEvent;
using namespace platform::x11;

// A PC keyboard as Xvfb and most desktops describe it: Alt on Mod1, Num Lock on Mod2, the
// Windows keys on Mod4, AltGr on Mod5.
KeyboardMap pcKeyboard() {
  KeyboardMap m;
  m.keycodes = {{XK_Escape, {9}}, {XK_Tab, {23}},      {XK_a, {38}},        {XK_Alt_L, {64}},
                {XK_F4, {70}},    {XK_Super_L, {133}}, {XK_Super_R, {134}}, {XK_Meta_L, {205}}};
  m.modifiers[0] = {XK_Shift_L, XK_Shift_R};
  m.modifiers[1] = {XK_Caps_Lock};
  m.modifiers[2] = {XK_Control_L, XK_Control_R};
  m.modifiers[3] = {XK_Alt_L, XK_Alt_R, XK_Meta_L};
  m.modifiers[4] = {XK_Num_Lock};
  m.modifiers[6] = {XK_Super_L, XK_Super_R};
  m.modifiers[7] = {XK_ISO_Level3_Shift};
  return m;
}

// Whether the grabs hold `keycode` in the modifier state `state`.
bool grabs(const std::vector<KeyGrab>& all, int keycode, unsigned state) {
  for (const auto& g : all)
    if (g.keycode == keycode)
      return std::find(g.modifiers.begin(), g.modifiers.end(), state) != g.modifiers.end();
  return false;
}

std::vector<int> keycodes(const std::vector<KeyGrab>& all) {
  std::vector<int> out;
  for (const auto& g : all) out.push_back(g.keycode);
  return out;
}

TEST(SystemKeys, GrabsExactlyTheWindowsCombinationsWithEveryLockState) {
  const auto all = systemKeyGrabs(pcKeyboard());
  EXPECT_EQ(keycodes(all), (std::vector<int>{9, 23, 70, 133, 134}));
  const unsigned alt = Mod1Mask, caps = LockMask, num = Mod2Mask;
  struct Case {
    const char* what;
    int keycode;
    unsigned state;
    bool grabbed;
  } cases[] = {
      {"Alt+Tab", 23, alt, true},
      {"Alt+Tab with Caps Lock", 23, alt | caps, true},
      {"Alt+Tab with Num Lock", 23, alt | num, true},
      {"Alt+Tab with both locks", 23, alt | caps | num, true},
      {"Shift+Alt+Tab", 23, alt | ShiftMask, true},
      {"Tab alone", 23, 0, false},
      {"Tab with the locks", 23, caps | num, false},
      {"Ctrl+Tab", 23, ControlMask, false},
      {"Alt+Esc", 9, alt | num, true},
      {"Ctrl+Esc", 9, ControlMask, true},
      {"Ctrl+Esc with both locks", 9, ControlMask | caps | num, true},
      {"Ctrl+Shift+Esc", 9, ControlMask | ShiftMask, true},
      {"Esc alone", 9, 0, false},
      {"Shift+Esc", 9, ShiftMask | num, false},
      {"Alt+F4", 70, alt | caps, true},
      {"F4 alone", 70, num, false},
  };
  for (const auto& c : cases) EXPECT_EQ(grabs(all, c.keycode, c.state), c.grabbed) << c.what;
  // The Windows keys whatever is held; nothing else on them.
  EXPECT_EQ(all[3].modifiers, std::vector<unsigned>{anyModifier});
  EXPECT_EQ(all[4].modifiers, std::vector<unsigned>{anyModifier});
}

TEST(SystemKeys, FollowsTheKeyboardsModifierMap) {
  // Alt on Mod3: the Alt grabs use that bit.
  auto moved = pcKeyboard();
  std::swap(moved.modifiers[3], moved.modifiers[5]);
  auto all = systemKeyGrabs(moved);
  EXPECT_TRUE(grabs(all, 23, Mod3Mask));
  EXPECT_FALSE(grabs(all, 23, Mod1Mask));

  // No key gives Alt: only the Windows keys and Ctrl+Esc remain.
  auto noAlt = pcKeyboard();
  noAlt.modifiers[3].clear();
  all = systemKeyGrabs(noAlt);
  EXPECT_EQ(keycodes(all), (std::vector<int>{9, 133, 134}));
  EXPECT_FALSE(grabs(all, 9, Mod1Mask));
  EXPECT_TRUE(grabs(all, 9, ControlMask));

  // A key that is on two keycodes is grabbed on both; a keysym the keyboard lacks is left out.
  auto twoTabs = pcKeyboard();
  twoTabs.keycodes = {{XK_Tab, {23, 200}}};
  EXPECT_EQ(keycodes(systemKeyGrabs(twoTabs)), (std::vector<int>{23, 200}));
}

TEST(SystemKeys, GrabsOnThePhysicalKeyboardsOnly) {
  const std::vector<InputDevice> devices = {
      {2, false, "Virtual core pointer"},
      {3, false, "Virtual core keyboard"},
      {4, false, "Virtual core XTEST pointer"},
      {5, true, "Virtual core XTEST keyboard"},
      {6, true, "Xnest keyboard"},
      {7, false, "Xnest pointer"},
      {8, true, "AT Translated Set 2 keyboard"},
      {9, true, "Power Button"},
  };
  EXPECT_EQ(physicalKeyboards(devices), (std::vector<int>{6, 8, 9}));
}

TEST(SystemKeys, ReportsKeysByTheirWindowsCodes) {
  struct Case {
    unsigned long keysym;
    std::optional<KeyEvent> event;
  } cases[] = {
      {XK_Super_L, KeyEvent{0x5B, true, true}},  // Windows marks its Windows keys extended
      {XK_Super_R, KeyEvent{0x5C, true, true}},
      {XK_Tab, KeyEvent{0x09, false, true}},
      {XK_Escape, KeyEvent{0x1B, false, true}},
      {XK_F4, KeyEvent{0x73, false, true}},
      // Keys of the same keyboard while a taken key holds it.
      {XK_e, KeyEvent{0x45, false, true}},
      {XK_Alt_L, KeyEvent{0x12, false, true}},
      {XK_Control_R, KeyEvent{0x11, true, true}},
      {XK_Delete, KeyEvent{0x2E, true, true}},
      {XK_KP_Delete, KeyEvent{0x2E, false, true}},
      {XK_ISO_Left_Tab, std::nullopt},
      {0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keyEventFor(c.keysym, true), c.event) << c.keysym;
  EXPECT_EQ(keyEventFor(XK_Super_L, false), (KeyEvent{0x5B, true, false}));
}

}  // namespace
