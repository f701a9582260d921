// gtest before Xlib: Xlib's macros (None, Bool...) break gtest's headers.
#include <gtest/gtest.h>

#include "platform/linux/vk_keysym.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <string>

using platform::x11::vkToKey;

namespace {

// One row of expectations: the two arguments for vkToKey and the keysym that must come back. The
// punctuation test has its own row type because it also checks the key's position.
struct KeyCase {
  int vk;
  bool ext;
  unsigned keysym;
};

// The extended flag picks the dedicated key where a PC keyboard has two.
TEST(VkTable, DistinguishesExtendedKeys) {
  // The flag works in both directions: for 0x0D it selects the keypad's Enter, while for 0x24,
  // 0x25 and 0x2E it is the plain code that means the keypad key. 0xA1 gives the right Shift with
  // the flag off, as the code itself names the side.
  const KeyCase cases[] = {
      {0x0D, false, XK_Return},    {0x0D, true, XK_KP_Enter}, {0x11, false, XK_Control_L},
      {0x11, true, XK_Control_R},  {0x12, false, XK_Alt_L},   {0x12, true, XK_Alt_R},
      {0x24, true, XK_Home},       {0x24, false, XK_KP_Home}, {0x2E, true, XK_Delete},
      {0x2E, false, XK_KP_Delete}, {0x25, true, XK_Left},     {0x25, false, XK_KP_Left},
      {0x21, true, XK_Prior},      {0x22, false, XK_KP_Next}, {0x2D, true, XK_Insert},
      {0x6F, true, XK_KP_Divide},  {0x90, true, XK_Num_Lock}, {0x2C, true, XK_Print},
      {0x5B, true, XK_Super_L},    {0x5C, true, XK_Super_R},  {0x5D, true, XK_Menu},
      {0x10, false, XK_Shift_L},   {0xA1, false, XK_Shift_R}, {0x0C, false, XK_KP_Begin},
  };
  // EXPECT lets the remaining rows run after a mismatch. The message prints the code in decimal,
  // so 0x24 shows up as 36.
  for (const auto& c : cases)
    EXPECT_EQ(vkToKey(c.vk, c.ext).keysym, c.keysym) << "vk " << c.vk << " ext " << c.ext;
}

TEST(VkTable, MapsLettersDigitsFunctionAndKeypadKeys) {
  // Runs of codes are probed at their ends: 0x70 is F1, so 0x87, which is 23 further on, must be
  // F24. Letters expect the lower-case keysym.
  const KeyCase cases[] = {
      {0x41, false, XK_a},           {0x5A, false, XK_z},         {0x30, false, XK_0},
      {0x39, false, XK_9},           {0x70, false, XK_F1},        {0x7B, false, XK_F12},
      {0x87, false, XK_F24},         {0x60, false, XK_KP_0},      {0x69, false, XK_KP_9},
      {0x6A, false, XK_KP_Multiply}, {0x6B, false, XK_KP_Add},    {0x6D, false, XK_KP_Subtract},
      {0x6E, false, XK_KP_Decimal},  {0x08, false, XK_BackSpace}, {0x09, false, XK_Tab},
      {0x1B, false, XK_Escape},      {0x20, false, XK_space},     {0x14, false, XK_Caps_Lock},
      {0x91, false, XK_Scroll_Lock}, {0x13, false, XK_Pause},     {0xAD, false, XF86XK_AudioMute},
      {0xA6, false, XF86XK_Back},
  };
  for (const auto& c : cases) EXPECT_EQ(vkToKey(c.vk, c.ext).keysym, c.keysym) << "vk " << c.vk;
}

// Punctuation goes by the key's place, so that the host's layout decides the character: the
// Brazilian ç key and the ABNT2 /? key included.
TEST(VkTable, PunctuationGoesByKeyPosition) {
  const struct {
    int vk;
    const char* position;
    // Not enough to identify the key: 0xBF and 0xC1 both expect XK_slash and differ only in
    // position, AB10 against AB11.
    unsigned usKeysym;
  } cases[] = {
      {0xBA, "AC10", XK_semicolon}, {0xBB, "AE12", XK_equal},        {0xBC, "AB08", XK_comma},
      {0xBD, "AE11", XK_minus},     {0xBE, "AB09", XK_period},       {0xBF, "AB10", XK_slash},
      {0xC0, "TLDE", XK_grave},     {0xC1, "AB11", XK_slash},        {0xDB, "AD11", XK_bracketleft},
      {0xDC, "BKSL", XK_backslash}, {0xDD, "AD12", XK_bracketright}, {0xDE, "AC11", XK_apostrophe},
      {0xE2, "LSGT", XK_less},
  };
  for (const auto& c : cases) {
    const auto key = vkToKey(c.vk, false);
    // Compared as std::string so that the characters count, not the pointers' addresses.
    EXPECT_EQ(std::string(key.position), c.position) << "vk " << c.vk;
    EXPECT_EQ(key.keysym, c.usKeysym) << "vk " << c.vk;
  }
  // A letter's position is an empty string, not null, so it can be read without a check.
  EXPECT_EQ(std::string(vkToKey(0x41, false).position), "");
}

TEST(VkTable, RightAltFallsBackToAltGrOnly) {
  EXPECT_EQ(vkToKey(0x12, true).fallback, static_cast<unsigned>(XK_ISO_Level3_Shift));
  // 0 stands for no fallback: the left Alt must not turn into AltGr.
  EXPECT_EQ(vkToKey(0x12, false).fallback, 0u);
  EXPECT_EQ(vkToKey(0xA5, false).fallback, static_cast<unsigned>(XK_ISO_Level3_Shift));
}

TEST(VkTable, CodesOutsideTheRangeOrUnassignedMeanNoKey) {
  // -1 and 256 lie just outside 0 to 255; 0x07, 0x0A and 0xFF lie inside but have no key.
  for (int vk : {0, -1, 256, 1000, 0x07, 0x0A, 0xFF})
    EXPECT_EQ(vkToKey(vk, false).keysym, 0u) << "vk " << vk;
}

// Every code a PC keyboard (US or ABNT2) sends reaches some key.
TEST(VkTable, CoversEveryPcKeyboardCode) {
  std::vector<int> codes = {0x08, 0x09, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x1B, 0x20, 0x21,
                            0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2C, 0x2D, 0x2E, 0x5B, 0x5C,
                            0x5D, 0x6A, 0x6B, 0x6D, 0x6E, 0x6F, 0x90, 0x91, 0xBA, 0xBB, 0xBC, 0xBD,
                            0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xDB, 0xDC, 0xDD, 0xDE, 0xE2};
  for (int vk = 0x30; vk <= 0x39; ++vk) codes.push_back(vk);
  for (int vk = 0x41; vk <= 0x5A; ++vk) codes.push_back(vk);
  for (int vk = 0x60; vk <= 0x69; ++vk) codes.push_back(vk);
  for (int vk = 0x70; vk <= 0x87; ++vk) codes.push_back(vk);
  // Both flag values must give a keysym, even for codes with a single key. Only "not 0" is checked
  // here; the tests above pin exact keysyms.
  for (int vk : codes)
    for (bool ext : {false, true})
      EXPECT_NE(vkToKey(vk, ext).keysym, 0u) << "vk " << vk << " ext " << ext;
}

}  // namespace
