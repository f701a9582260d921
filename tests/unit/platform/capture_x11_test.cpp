// gtest before Xlib: Xlib's macros (None, Bool...) break gtest's headers.
#include <gtest/gtest.h>

#include "platform/capture.hpp"
#include "result_assert.hpp"
#include "x_client.hpp"
#include "xvfb.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class XCapture : public ::testing::Test, protected RootPainter {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
    ASSERT_TRUE(open());
  }

  static unsigned long pixelAt(const platform::Frame& f, int x, int y) {
    const std::uint8_t* p = f.row(y) + x * 4;
    return static_cast<unsigned long>(p[2]) << 16 | p[1] << 8 | p[0];
  }

  static int xrandr(const std::string& args) {
    return std::system(("xrandr " + args + " >/dev/null 2>&1").c_str());
  }
};

TEST_F(XCapture, CopiesTheScreenPixels) {
  fill(0x123456, 0, 0, 1920, 1080);
  fill(0xFF0000, 100, 200, 50, 40);
  fill(0x00FF00, 1919, 1079, 1, 1);
  auto cap = platform::createCapturer();
  platform::Capture c;
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, c)));
  EXPECT_EQ(c.rect, (platform::Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(c.displays, 1);
  ASSERT_EQ(c.frame.width, 1920);
  ASSERT_EQ(c.frame.height, 1080);
  EXPECT_GE(c.frame.stride, 1920u * 4);
  const struct {
    int x, y;
    unsigned long rgb;
  } cases[] = {{0, 0, 0x123456},     {100, 200, 0xFF0000},   {149, 239, 0xFF0000},
               {150, 239, 0x123456}, {1919, 1079, 0x00FF00}, {1918, 1079, 0x123456}};
  for (const auto& k : cases) EXPECT_EQ(pixelAt(c.frame, k.x, k.y), k.rgb) << k.x << "," << k.y;
}

// Two buffers take turns, so the previous frame survives the next capture untouched.
TEST_F(XCapture, PreviousFrameStaysIntactThroughTheNextCapture) {
  auto cap = platform::createCapturer();
  fill(0x0000FF, 0, 0, 1920, 1080);
  platform::Capture first, second;
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, first)));
  fill(0xFFFFFF, 0, 0, 1920, 1080);
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, second)));
  EXPECT_NE(first.frame.pixels, second.frame.pixels);
  EXPECT_EQ(pixelAt(first.frame, 500, 500), 0x0000FFu);
  EXPECT_EQ(pixelAt(second.frame, 500, 500), 0xFFFFFFu);
}

TEST_F(XCapture, MonitorsSetWithXrandrAreEnumeratedInOrder) {
  ASSERT_EQ(xrandr("--setmonitor Esquerda 960/254x1080/286+0+0 screen"), 0);
  ASSERT_EQ(xrandr("--setmonitor Direita 960/254x1080/286+960+0 none"), 0);
  fill(0x000000, 0, 0, 1920, 1080);
  fill(0xABCDEF, 1000, 10, 1, 1);

  auto cap = platform::createCapturer();
  const struct {
    int index;
    platform::Rect rect;
  } cases[] = {{0, {0, 0, 960, 1080}},
               {1, {960, 0, 1920, 1080}},
               {2, {0, 0, 960, 1080}},
               {-1, {0, 0, 960, 1080}}};
  for (const auto& k : cases) {
    platform::Capture c;
    ASSERT_TRUE(succeeded(cap->captureDisplay(k.index, c)));
    EXPECT_EQ(c.displays, 2);
    EXPECT_EQ(c.rect, k.rect) << "index " << k.index;
    EXPECT_EQ(c.frame.width, 960);
    if (k.index == 1) {
      EXPECT_EQ(pixelAt(c.frame, 40, 10), 0xABCDEFu);
    }
  }
  xrandr("--delmonitor Direita");
  xrandr("--delmonitor Esquerda");
}

// The still screen is what makes the capture loop cheap: nothing drawn, nothing to copy.
TEST_F(XCapture, ChangedReportsDrawingOnly) {
  auto cap = platform::createCapturer();
  platform::Capture c;
  EXPECT_TRUE(cap->changed());  // nothing captured yet
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, c)));
  XSync(d, False);
  EXPECT_FALSE(cap->changed());

  fill(0x336699, 700, 300, 1, 1);
  bool seen = false;
  for (int i = 0; i < 300 && !(seen = cap->changed()); ++i) usleep(10000);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(cap->changed());  // stays set until the next capture
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, c)));
  EXPECT_FALSE(cap->changed());

  // A child window drawn on (an application) counts too.
  Window w = XCreateSimpleWindow(d, root, 10, 10, 100, 100, 0, 0, 0xFFFFFF);
  XMapWindow(d, w);
  XSync(d, False);
  seen = false;
  for (int i = 0; i < 300 && !(seen = cap->changed()); ++i) usleep(10000);
  EXPECT_TRUE(seen);
  XDestroyWindow(d, w);
  XSync(d, False);
}

// The capture loop sleeps in waitChanged on a still screen: it ends at the deadline when nothing
// happens, and as soon as something does while it waits, including a layout change that sends
// no event. ("As soon as" is only bounded far away, by the deadline a missed wake-up would reach.)
TEST_F(XCapture, WaitChangedEndsOnChangeOrAtTheDeadline) {
  auto cap = platform::createCapturer();
  platform::Capture c;
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, c)));
  XSync(d, False);
  EXPECT_FALSE(cap->waitChanged(std::chrono::steady_clock::now() + 300ms));

  Window w = 0;
  const struct {
    const char* what;
    std::function<void()> act, undo;
  } cases[] = {
      {"drawing on the root", [&] { fill(0x996633, 900, 500, 2, 2); }, [] {}},
      {"a window mapped",
       [&] {
         w = XCreateSimpleWindow(d, root, 10, 10, 100, 100, 0, 0, 0xFFFFFF);
         XMapWindow(d, w);
         XSync(d, False);
       },
       [&] {
         XDestroyWindow(d, w);
         XSync(d, False);
       }},
      {"a monitor defined",
       [] { ASSERT_EQ(xrandr("--setmonitor Esquerda 960/254x1080/286+0+0 screen"), 0); },
       [] { xrandr("--delmonitor Esquerda"); }},
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(succeeded(cap->captureDisplay(0, c))) << k.what;
    ASSERT_FALSE(cap->changed()) << k.what;
    std::thread later([&] {
      std::this_thread::sleep_for(200ms);
      k.act();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(cap->waitChanged(start + 30s)) << k.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 25s) << k.what;
    later.join();
    k.undo();
  }
}

// A wait with no deadline on a still screen ends when another thread wakes it, even a wake that
// came before the wait began; the screen is still unchanged then.
TEST_F(XCapture, WakeEndsAWaitWithNoDeadline) {
  auto cap = platform::createCapturer();
  platform::Capture c;
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, c)));
  XSync(d, False);
  cap->wake();
  EXPECT_FALSE(cap->waitChanged(std::chrono::steady_clock::time_point::max()));
  std::thread later([&] {
    std::this_thread::sleep_for(200ms);
    cap->wake();
  });
  EXPECT_FALSE(cap->waitChanged(std::chrono::steady_clock::time_point::max()));
  later.join();
}

// Monitors defined on the fly draw nothing and send no event; the layout is still noticed.
TEST_F(XCapture, ChangedReportsANewMonitorLayout) {
  auto cap = platform::createCapturer();
  platform::Capture c;
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, c)));
  ASSERT_FALSE(cap->changed());
  ASSERT_EQ(xrandr("--setmonitor Esquerda 960/254x1080/286+0+0 screen"), 0);
  bool seen = false;
  for (int i = 0; i < 300 && !(seen = cap->changed()); ++i) usleep(10000);
  EXPECT_TRUE(seen);
  ASSERT_TRUE(succeeded(cap->captureDisplay(0, c)));
  EXPECT_EQ(c.rect, (platform::Rect{0, 0, 960, 1080}));
  xrandr("--delmonitor Esquerda");
}

}  // namespace
