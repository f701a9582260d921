// The SendInput records for pointer, button, wheel and key events.
#include "platform/windows/input_events.hpp"

#include <gtest/gtest.h>

namespace {

using namespace platform::win;
using platform::Rect;

constexpr std::uint32_t move = 0xC001;

TEST(InputEvents, PointerMovesSpanTheVirtualDesktop) {
  const Rect single{0, 0, 1920, 1080};
  // A second display to the left of the primary one: the desktop starts at -1280.
  const Rect left{-1280, 0, 0, 1024}, both{-1280, 0, 1920, 1080};
  const struct {
    Rect display;
    double x, y;
    Rect desktop;
    MouseEvent want;
  } cases[] = {
      // The centres of the first and last pixels (pointer_map.hpp).
      {single, 0, 0, single, {17, 30, 0, move}},
      {single, 1, 1, single, {65518, 65505, 0, move}},
      {single, -0.5, 2, single, {17, 65505, 0, move}},  // clamped to the display
      {single, 0.5, 0.5, single, {32768, 32768, 0, move}},
      {left, 0, 0, both, {10, 30, 0, move}},
      // Its last column, pixel -1, is 1279 pixels from the desktop's left edge.
      {left, 1, 1, both, {26204, 62107, 0, move}},
      {single, 0, 0, both, {26224, 30, 0, move}},
  };
  for (const auto& c : cases) {
    auto e = moveEvent(c.display, c.x, c.y, c.desktop);
    ASSERT_TRUE(e) << c.x << "," << c.y;
    EXPECT_EQ(*e, c.want) << c.x << "," << c.y;
  }
  EXPECT_FALSE(moveEvent(single, 0.5, 0.5, Rect{0, 0, 1, 1080}));
  EXPECT_FALSE(moveEvent(single, 0.5, 0.5, Rect{0, 0, 1920, 0}));
}

TEST(InputEvents, ButtonsWheelsAndKeys) {
  const struct {
    int b;
    bool down;
    bool swapped;         // the buttons swapped for a left-handed user
    std::uint32_t flags;  // 0: no event
  } buttons[] = {{0, true, false, 0x0002},  {0, false, false, 0x0004}, {1, true, false, 0x0020},
                 {1, false, false, 0x0040}, {2, true, false, 0x0008},  {2, false, false, 0x0010},
                 {3, true, false, 0},       {4, false, false, 0},      {-1, true, false, 0},
                 // Windows swaps what SendInput sends too: the viewer's left (the primary
                 // button) goes as the right one, which is that user's primary button.
                 {0, true, true, 0x0008},   {0, false, true, 0x0010},  {2, true, true, 0x0002},
                 {2, false, true, 0x0004},  {1, true, true, 0x0020},   {3, true, true, 0}};
  for (const auto& c : buttons) {
    auto e = buttonEvent(c.b, c.down, c.swapped);
    if (!c.flags) {
      EXPECT_FALSE(e) << c.b;
      continue;
    }
    ASSERT_TRUE(e) << c.b;
    EXPECT_EQ(*e, (MouseEvent{0, 0, 0, c.flags})) << c.b;
  }

  EXPECT_TRUE(wheelEvents(0, 0).empty());
  EXPECT_EQ(wheelEvents(-120, 30),
            (std::vector<MouseEvent>{{0, 0, 0xFFFFFF88u, 0x0800}, {0, 0, 30, 0x1000}}));
  EXPECT_EQ(wheelEvents(0, -240), (std::vector<MouseEvent>{{0, 0, 0xFFFFFF10u, 0x1000}}));

  EXPECT_EQ(keyFlags(false, true), 0u);
  EXPECT_EQ(keyFlags(false, false), 0x0002u);
  EXPECT_EQ(keyFlags(true, true), 0x0001u);
  EXPECT_EQ(keyFlags(true, false), 0x0003u);
}

}  // namespace
