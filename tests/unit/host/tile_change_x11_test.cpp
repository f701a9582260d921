// gtest before Xlib: Xlib's macros (None, Bool...) break gtest's headers.
#include <gtest/gtest.h>

#include "host/tiles.hpp"
#include "platform/capture.hpp"
#include "result_assert.hpp"
#include "x_client.hpp"
#include "xvfb.hpp"

#include <X11/Xlib.h>

#include <vector>

namespace {

// The capture and the tile compare together, on a real screen: one pixel drawn between two
// captures is one tile to send.
TEST(TileChange, OnePixelDrawnMarksExactlyOneTile) {
  ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
  RootPainter screen;
  ASSERT_TRUE(screen.open());
  screen.fill(0x202020, 0, 0, 1920, 1080);

  auto cap = platform::createCapturer();
  platform::Capture before, after;
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, before)));
  screen.fill(0x202021, 1800, 1070, 1, 1);  // the smallest change there is
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, after)));

  std::vector<platform::Rect> differing;
  for (const auto& t : tileGrid(after.frame.width, after.frame.height))
    if (!tileEqual(before.frame, after.frame, t.left, t.top, t.right, t.bottom))
      differing.push_back(t);
  EXPECT_EQ(differing, (std::vector<platform::Rect>{{1792, 1024, 1920, 1080}}));
}

}  // namespace
