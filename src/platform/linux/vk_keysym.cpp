#include "platform/linux/vk_keysym.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>

namespace platform::x11 {

namespace {

struct Entry {
  std::uint32_t plain = 0;
  std::uint32_t extended = 0;  // 0: the same key as `plain`
  std::uint32_t fallback = 0;
  const char* position = "";
};

constexpr std::array<Entry, 256> buildTable() {
  std::array<Entry, 256> t{};
  auto set = [&](int vk, std::uint32_t plain, std::uint32_t extended = 0) {
    t[vk] = Entry{plain, extended};
  };
  auto at = [&](int vk, std::uint32_t usKeysym, const char* position) {
    t[vk] = Entry{usKeysym, 0, 0, position};
  };

  set(0x03, XK_Break);  // Ctrl+Pause
  set(0x08, XK_BackSpace);
  set(0x09, XK_Tab);
  set(0x0C, XK_KP_Begin);  // keypad 5 without Num Lock
  set(0x0D, XK_Return, XK_KP_Enter);
  set(0x10, XK_Shift_L);
  set(0x11, XK_Control_L, XK_Control_R);
  set(0x12, XK_Alt_L, XK_Alt_R);
  t[0x12].fallback = XK_ISO_Level3_Shift;
  set(0x13, XK_Pause);
  set(0x14, XK_Caps_Lock);
  set(0x15, XK_Hangul);        // also VK_KANA
  set(0x19, XK_Hangul_Hanja);  // also VK_KANJI
  set(0x1B, XK_Escape);
  set(0x1C, XK_Henkan_Mode);
  set(0x1D, XK_Muhenkan);
  set(0x20, XK_space);

  // The navigation keys exist twice: the dedicated block (extended) and the keypad without
  // Num Lock (not extended).
  set(0x21, XK_KP_Prior, XK_Prior);
  set(0x22, XK_KP_Next, XK_Next);
  set(0x23, XK_KP_End, XK_End);
  set(0x24, XK_KP_Home, XK_Home);
  set(0x25, XK_KP_Left, XK_Left);
  set(0x26, XK_KP_Up, XK_Up);
  set(0x27, XK_KP_Right, XK_Right);
  set(0x28, XK_KP_Down, XK_Down);
  set(0x2D, XK_KP_Insert, XK_Insert);
  set(0x2E, XK_KP_Delete, XK_Delete);

  set(0x29, XK_Select);
  set(0x2A, XK_Print);
  set(0x2B, XK_Execute);
  set(0x2C, XK_Print);  // VK_SNAPSHOT
  set(0x2F, XK_Help);

  for (int i = 0; i < 10; ++i) set(0x30 + i, XK_0 + i);
  for (int i = 0; i < 26; ++i) set(0x41 + i, XK_a + i);  // Shift arrives as its own key

  set(0x5B, XK_Super_L);
  set(0x5C, XK_Super_R);
  set(0x5D, XK_Menu);
  set(0x5F, XF86XK_Sleep);

  for (int i = 0; i < 10; ++i) set(0x60 + i, XK_KP_0 + i);
  set(0x6A, XK_KP_Multiply);
  set(0x6B, XK_KP_Add);
  set(0x6C, XK_KP_Separator);
  t[0x6C].fallback = XK_KP_Decimal;
  set(0x6D, XK_KP_Subtract);
  set(0x6E, XK_KP_Decimal);
  set(0x6F, XK_KP_Divide);
  for (int i = 0; i < 24; ++i) set(0x70 + i, XK_F1 + i);

  set(0x90, XK_Num_Lock);
  set(0x91, XK_Scroll_Lock);
  set(0xA0, XK_Shift_L);
  set(0xA1, XK_Shift_R);
  set(0xA2, XK_Control_L);
  set(0xA3, XK_Control_R);
  set(0xA4, XK_Alt_L);
  set(0xA5, XK_Alt_R);
  t[0xA5].fallback = XK_ISO_Level3_Shift;

  set(0xA6, XF86XK_Back);
  set(0xA7, XF86XK_Forward);
  set(0xA8, XF86XK_Refresh);
  set(0xA9, XF86XK_Stop);
  set(0xAA, XF86XK_Search);
  set(0xAB, XF86XK_Favorites);
  set(0xAC, XF86XK_HomePage);
  set(0xAD, XF86XK_AudioMute);
  set(0xAE, XF86XK_AudioLowerVolume);
  set(0xAF, XF86XK_AudioRaiseVolume);
  set(0xB0, XF86XK_AudioNext);
  set(0xB1, XF86XK_AudioPrev);
  set(0xB2, XF86XK_AudioStop);
  set(0xB3, XF86XK_AudioPlay);
  set(0xB4, XF86XK_Mail);
  set(0xB5, XF86XK_AudioMedia);
  set(0xB6, XF86XK_MyComputer);
  set(0xB7, XF86XK_Calculator);

  // Punctuation: the US meaning, and the key's place on the keyboard. Brazilian ABNT2 keyboards
  // give these codes by the same places (ç is 0xBA, the extra /? key 0xC1).
  at(0xBA, XK_semicolon, "AC10");
  at(0xBB, XK_equal, "AE12");
  at(0xBC, XK_comma, "AB08");
  at(0xBD, XK_minus, "AE11");
  at(0xBE, XK_period, "AB09");
  at(0xBF, XK_slash, "AB10");
  at(0xC0, XK_grave, "TLDE");
  at(0xC1, XK_slash, "AB11");
  set(0xC2, XK_KP_Separator);  // the ABNT2 keypad's second decimal key
  t[0xC2].fallback = XK_KP_Decimal;
  at(0xDB, XK_bracketleft, "AD11");
  at(0xDC, XK_backslash, "BKSL");
  at(0xDD, XK_bracketright, "AD12");
  at(0xDE, XK_apostrophe, "AC11");
  at(0xE2, XK_less, "LSGT");
  return t;
}

constexpr std::array<Entry, 256> table = buildTable();

}  // namespace

VkKey vkToKey(int vk, bool ext) {
  if (vk < 1 || vk > 255) return {};
  const Entry& e = table[vk];
  const bool useExtended = ext && e.extended;
  // A fallback stands in for the extended key when there is one (AltGr for right Alt only).
  const std::uint32_t fallback = e.extended && !useExtended ? 0 : e.fallback;
  return VkKey{useExtended ? e.extended : e.plain, fallback, e.position};
}

}  // namespace platform::x11
