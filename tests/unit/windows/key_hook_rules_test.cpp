// Which keys the keyboard hook takes: sequences of keys as the hook sees them, each step with the
// capture switch, the window in front and Ctrl as they are at that moment.
#include "platform/windows/key_hook_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using platform::KeyEvent;
using namespace platform::win;

constexpr int tab = 0x09, shift = 0x10, alt = 0x12, esc = 0x1B, lwin = 0x5B, rwin = 0x5C,
              f4 = 0x73, letterE = 0x45;

struct Step {
  int vk;
  unsigned flags;
  bool press;
  bool on = true;
  bool front = true;
  bool ctrl = false;
  std::optional<KeyEvent> taken = std::nullopt;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

TEST(KeyHookRules, TakesTheSystemCombinationsOnly) {
  const Scenario scenarios[] = {
      {"Windows key, press and release",
       {{lwin, 0x01, true, true, true, false, KeyEvent{lwin, true, true}},
        {lwin, 0x01, false, true, true, false, KeyEvent{lwin, true, false}}}},
      {"Windows+E: the E passes, the Windows key does not",
       {{rwin, 0x01, true, true, true, false, KeyEvent{rwin, true, true}},
        {letterE, 0, true},
        {letterE, 0, false},
        {rwin, 0x01, false, true, true, false, KeyEvent{rwin, true, false}}}},
      {"Alt+Tab: Alt passes, Tab is taken",
       {{alt, 0x20, true},
        {tab, 0x20, true, true, true, false, KeyEvent{tab, false, true}},
        {tab, 0x20, false, true, true, false, KeyEvent{tab, false, false}},
        {alt, 0, false}}},
      {"Alt+Esc and Alt+F4",
       {{esc, 0x20, true, true, true, false, KeyEvent{esc, false, true}},
        {esc, 0x20, false, true, true, false, KeyEvent{esc, false, false}},
        {f4, 0x20, true, true, true, false, KeyEvent{f4, false, true}},
        {f4, 0x20, false, true, true, false, KeyEvent{f4, false, false}}}},
      {"Ctrl+Esc taken, Esc alone and Shift+Esc pass",
       {{esc, 0, true, true, true, true, KeyEvent{esc, false, true}},
        {esc, 0, false, true, true, true, KeyEvent{esc, false, false}},
        {esc, 0, true},
        {esc, 0, false},
        {shift, 0, true},
        {esc, 0, true},
        {esc, 0, false},
        {shift, 0, false}}},
      {"Tab without Alt and F4 alone pass", {{tab, 0, true}, {tab, 0, false}, {f4, 0, true}}},
      {"another window in front", {{lwin, 0x01, true, true, false}, {lwin, 0x01, false, true, false}}},
      {"capture off", {{lwin, 0x01, true, false}, {lwin, 0x01, false, false}}},
      {"the release of a taken press is taken after the capture went off",
       {{lwin, 0x01, true, true, true, false, KeyEvent{lwin, true, true}},
        {lwin, 0x01, false, false, false, false, KeyEvent{lwin, true, false}},
        {lwin, 0x01, true, false},
        {lwin, 0x01, false, false}}},
      {"a repeated press is taken each time",
       {{lwin, 0x01, true, true, true, false, KeyEvent{lwin, true, true}},
        {lwin, 0x01, true, true, true, false, KeyEvent{lwin, true, true}},
        {lwin, 0x01, false, true, true, false, KeyEvent{lwin, true, false}}}},
      {"keys typed by programs are never taken",
       {{lwin, 0x11, true}, {lwin, 0x11, false}, {tab, 0x30, true}, {esc, 0x10, true, true, true, true}}},
      {"codes beyond the table pass", {{256, 0, true}, {-1, 0, true}}},
  };
  for (const auto& s : scenarios) {
    HookRules rules;
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
      const Step& st = s.steps[i];
      const auto got = rules.decide(
          st.vk, st.flags, st.press, st.on, [&] { return st.front; }, [&] { return st.ctrl; });
      EXPECT_EQ(got, st.taken) << s.name << ", step " << i;
    }
  }
}

// The hook runs for every key of the desktop: the window title is read only for a press that is
// one of the combinations, and Ctrl only for Esc.
TEST(KeyHookRules, AsksWindowsOnlyForCandidates) {
  HookRules rules;
  int fronts = 0, ctrls = 0;
  auto front = [&] { return ++fronts, true; };
  auto ctrl = [&] { return ++ctrls, false; };
  for (int vk : {0x41, 0x42, shift, alt, tab, f4}) {
    (void)rules.decide(vk, 0, true, true, front, ctrl);
    (void)rules.decide(vk, 0, false, true, front, ctrl);
  }
  EXPECT_EQ(fronts, 0);
  EXPECT_EQ(ctrls, 0);
  (void)rules.decide(esc, 0, true, true, front, ctrl);
  EXPECT_EQ(ctrls, 1);
  EXPECT_EQ(fronts, 0);  // Esc without Alt or Ctrl is no combination
  (void)rules.decide(lwin, 0x01, true, true, front, ctrl);
  EXPECT_EQ(fronts, 1);
}

}  // namespace
