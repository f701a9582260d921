#include "platform/linux/release_combo.hpp"

// gtest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace {

// Steps are "+Name" / "-Name" for a key press / release on keyboard 6, "9+Name" on keyboard 9.
// `ends` is the index of the one step that completes the combination, or -1.
struct Case {
  const char* what;
  std::vector<std::string> steps;
  int ends;
};

TEST(ReleaseCombo, EndsTheBlockOnlyOnDeleteWithCtrlAndAltHeld) {
  const Case cases[] = {
      {"in the usual order", {"+Control_L", "+Alt_L", "+Delete"}, 2},
      {"modifiers in either order, right-hand ones, keypad Del",
       {"+Alt_R", "+Control_R", "+KP_Delete"},
       2},
      {"Meta as Alt", {"+Control_L", "+Meta_L", "+Delete"}, 2},
      {"modifiers on another keyboard", {"9+Control_L", "+Alt_L", "+Delete"}, 2},
      {"Delete alone", {"+Delete", "-Delete"}, -1},
      {"without Alt", {"+Control_L", "+Delete"}, -1},
      {"without Ctrl", {"+Alt_L", "+Delete"}, -1},
      {"Alt let go before Delete", {"+Control_L", "+Alt_L", "-Alt_L", "+Delete"}, -1},
      {"Delete held before the modifiers", {"+Delete", "+Control_L", "+Alt_L"}, -1},
      {"one of two Ctrl keys still held",
       {"+Control_L", "+Control_R", "-Control_R", "+Alt_L", "+Delete"},
       4},
      {"the same keycode let go on the other keyboard does not count",
       {"+Control_L", "9-Control_L", "+Alt_L", "+Delete"},
       3},
      {"Delete's release", {"+Control_L", "+Alt_L", "-Delete"}, -1},
  };
  for (const auto& c : cases) {
    platform::ReleaseCombo combo;
    int ended = -1;
    for (int i = 0; i < static_cast<int>(c.steps.size()); ++i) {
      std::string s = c.steps[static_cast<std::size_t>(i)];
      int device = 6;
      if (s[0] == '9') {
        device = 9;
        s.erase(0, 1);
      }
      const KeySym sym = XStringToKeysym(s.c_str() + 1);
      ASSERT_NE(sym, static_cast<KeySym>(NoSymbol)) << s;
      // Keycodes stand for physical keys; the keysym's value serves as one here.
      if (combo.key(device, static_cast<int>(sym & 0xffff), sym, s[0] == '+') && ended < 0)
        ended = i;
    }
    EXPECT_EQ(ended, c.ends) << c.what;
  }
}

}  // namespace
