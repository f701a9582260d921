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
      // The centres of the first and last pixels.
      {fullHd, fullHd, 0, 0, {17, 30}},
      {fullHd, fullHd, 1, 1, {65518, 65505}},
      // A display left of the primary: negative left, still measured from the desktop's left edge.
      {Rect{-1280, 0, 0, 1024}, Rect{-1280, 0, 1920, 1080}, 0, 0, {10, 30}},
      {Rect{-1280, 0, 0, 1024}, Rect{-1280, 0, 1920, 1080}, 1, 1, {26204, 62107}},
      {Rect{-1280, 0, 0, 1024}, Rect{-1280, 0, 1920, 1080}, 5, 0, {26204, 30}},
  };
  for (const auto& c : cases) {
    auto a = platform::absolutePointer(platform::pointerPixel(c.display, c.x, c.y), c.desktop);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, c.abs) << c.x << "," << c.y;
  }
}

// Windows takes an absolute coordinate N to the pixel floor(N * size / 65536) from the desktop's
// left or top edge.
std::int32_t windowsPixel(std::int32_t n, std::int32_t origin, std::int32_t size) {
  return origin + static_cast<std::int32_t>(static_cast<std::int64_t>(n) * size / 65536);
}

TEST(PointerMap, EveryEdgePixelOfEveryDisplayIsReachedExactly) {
  // A display left of and above the primary (negative origin), the primary, and a tall one right.
  const Rect displays[] = {{-1366, -300, 0, 468}, {0, 0, 1920, 1080}, {1920, -840, 3360, 1720}};
  const Rect desktop{-1366, -840, 3360, 1720};
  for (const Rect& d : displays) {
    const double w = d.width() - 1, h = d.height() - 1;
    std::vector<PixelPoint> edge;
    for (std::int32_t i = 0; i < d.width(); ++i)
      edge.insert(edge.end(), {{d.left + i, d.top}, {d.left + i, d.bottom - 1}});
    for (std::int32_t j = 0; j < d.height(); ++j)
      edge.insert(edge.end(), {{d.left, d.top + j}, {d.right - 1, d.top + j}});
    for (const PixelPoint want : edge) {
      // The viewer's fraction for that pixel of the display, as the page sends it.
      const double x = (want.x - d.left) / w, y = (want.y - d.top) / h;
      const auto a = platform::absolutePointer(platform::pointerPixel(d, x, y), desktop);
      ASSERT_TRUE(a);
      ASSERT_GE(a->x, 0);
      ASSERT_LE(a->x, 65535);
      ASSERT_GE(a->y, 0);
      ASSERT_LE(a->y, 65535);
      const PixelPoint got{windowsPixel(a->x, desktop.left, desktop.width()),
                           windowsPixel(a->y, desktop.top, desktop.height())};
      ASSERT_EQ(got, want) << "display at " << d.left << "," << d.top;
    }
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
