// gtest before Xlib: Xlib's macros (None, Bool...) break gtest's headers.
#include <gtest/gtest.h>

#include "host/tiles.hpp"
#include "platform/capture.hpp"
#include "xvfb.hpp"

#include <X11/Xlib.h>

#include <vector>

namespace {

// The capture and the tile compare together, on a real screen: one pixel drawn between two
// captures is one tile to send.
TEST(TileChange, OnePixelDrawnMarksExactlyOneTile) {
  ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  Window root = DefaultRootWindow(d);
  GC gc = XCreateGC(d, root, 0, nullptr);
  XSetForeground(d, gc, 0x202020);
  XFillRectangle(d, root, gc, 0, 0, 1920, 1080);
  XSync(d, False);

  auto cap = platform::createCapturer();
  platform::Capture before, after;
  ASSERT_EQ(cap->captureDisplay(0, before), std::nullopt);
  XSetForeground(d, gc, 0x202021);  // the smallest change there is
  XDrawPoint(d, root, gc, 1800, 1070);
  XSync(d, False);
  ASSERT_EQ(cap->captureDisplay(0, after), std::nullopt);

  std::vector<platform::Rect> differing;
  for (const auto& t : tileGrid(after.frame.width, after.frame.height))
    if (!tileEqual(before.frame, after.frame, t.left, t.top, t.right, t.bottom)) differing.push_back(t);
  EXPECT_EQ(differing, (std::vector<platform::Rect>{{1792, 1024, 1920, 1080}}));

  XFreeGC(d, gc);
  XCloseDisplay(d);
}

}  // namespace
