#include "platform/pointer_map.hpp"
#include "platform/wheel_notches.hpp"

#include <gtest/gtest.h>

#include <vector>

using platform::PixelPoint;
using platform::Rect;

namespace {

const Rect fullHd{0, 0, 1920, 1080};

TEST(PointerMap, ClampsAndMapsOntoTheDisplayPixels) {
  const struct {
    Rect display;
    double x, y;
    PixelPoint pixel;
  } cases[] = {
      {fullHd, 0, 0, {0, 0}},
      {fullHd, 1, 1, {1919, 1079}},
      {fullHd, 0.5, 0.5, {959, 539}},  // 959.5 and 539.5, toward zero
      {fullHd, 2, -1, {1919, 0}},      // outside the image: the border, here the top-right corner
      {fullHd, -0.001, 1.5, {0, 1079}},
      {Rect{1920, 0, 3200, 1024}, 0, 0, {1920, 0}},  // a second display right of the first
      {Rect{1920, 0, 3200, 1024}, 1, 1, {3199, 1023}},
  };
  const Rect desktop{0, 0, 3200, 1080};
  for (const auto& c : cases) {
    auto p = platform::desktopPixel(platform::pointerPixel(c.display, c.x, c.y), desktop);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, c.pixel) << c.x << "," << c.y;
  }
}

TEST(PointerMap, AbsoluteCoordinatesSpanTheVirtualDesktop) {
  const struct {
    Rect display, desktop;
    double x, y;
    PixelPoint abs;
  } cases[] = {
      {fullHd, fullHd, 0, 0, {0, 0}},
      {fullHd, fullHd, 1, 1, {65535, 65535}},
      // A display left of the primary: negative left, still measured from the desktop's left edge.
      {Rect{-1280, 0, 0, 1024}, Rect{-1280, 0, 1920, 1080}, 0, 0, {0, 0}},
      {Rect{-1280, 0, 0, 1024}, Rect{-1280, 0, 1920, 1080}, 1, 1, {26201, 62133}},
      {Rect{-1280, 0, 0, 1024}, Rect{-1280, 0, 1920, 1080}, 5, 0, {26201, 0}},
  };
  for (const auto& c : cases) {
    auto a = platform::absolutePointer(platform::pointerPixel(c.display, c.x, c.y), c.desktop);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, c.abs) << c.x << "," << c.y;
  }
}

TEST(PointerMap, DesktopOfOnePixelGivesNoMove) {
  const auto p = platform::pointerPixel(fullHd, 0.5, 0.5);
  for (const Rect desktop : {Rect{0, 0, 1, 1080}, Rect{0, 0, 1920, 1}, Rect{0, 0, 0, 0}}) {
    EXPECT_FALSE(platform::absolutePointer(p, desktop));
    EXPECT_FALSE(platform::desktopPixel(p, desktop));
  }
}

TEST(WheelNotches, CarriesTheRemainderToTheNextEvent) {
  const struct {
    std::vector<int> amounts;
    std::vector<int> notches;
  } cases[] = {
      {{120}, {1}},
      {{-240}, {-2}},
      {{0}, {0}},
      {{40, 40, 40}, {0, 0, 1}},     // a smooth wheel adds up
      {{100, 100, 100}, {0, 1, 1}},  // 200: one notch and 80 kept; 180: one and 60 kept
      {{60, -60, 60}, {0, 0, 0}},    // back and forth cancels out
      {{-50, -50, -50}, {0, 0, -1}},
      {{1000000000}, {platform::WheelNotches::maxPerEvent}},
  };
  for (const auto& c : cases) {
    platform::WheelNotches w;
    std::vector<int> got;
    for (int a : c.amounts) got.push_back(w.add(a));
    EXPECT_EQ(got, c.notches);
  }
}

}  // namespace
