// gtest before Xlib: Xlib's macros (None, Bool...) break gtest's headers.
#include <gtest/gtest.h>

#include "platform/input.hpp"
#include "x_client.hpp"
#include "xvfb.hpp"

#include <X11/XKBlib.h>
#include <unistd.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <vector>

namespace {

// A full-screen window of the test with the keyboard focus, recording what input reaches it.
// The test thread plays the input worker: the platform's input calls open their own connection.
class XInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sharedXvfb().display().empty()) << "Xvfb did not start";
    d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWOverrideRedirect, &a);
    XSelectInput(
        d, win, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ExposureMask);
    XMapRaised(d, win);
    XEvent ev;
    ASSERT_TRUE(waitForEvent(d, ev, [](const XEvent& e) { return e.type == Expose; }));
    XSetInputFocus(d, win, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
  }
  void TearDown() override {
    if (d) XCloseDisplay(d);
  }

  // The next key press's unshifted keysym, or 0 when none arrives.
  KeySym nextKeyPress() {
    XEvent ev;
    if (!waitForEvent(d, ev, [](const XEvent& e) { return e.type == KeyPress; })) return 0;
    return XLookupKeysym(&ev.xkey, 0);
  }

  unsigned nextButtonPress() {
    XEvent ev;
    if (!waitForEvent(d, ev, [](const XEvent& e) { return e.type == ButtonPress; })) return 0;
    return ev.xbutton.button;
  }

  Display* d = nullptr;
  Window win = 0;
};

TEST_F(XInput, PointerLandsOnTheMappedPixel) {
  const struct {
    platform::Rect bounds;
    double x, y;
    int rx, ry;
  } cases[] = {
      {{0, 0, 1920, 1080}, 0, 0, 0, 0},          {{0, 0, 1920, 1080}, 1, 1, 1919, 1079},
      {{0, 0, 1920, 1080}, 0.5, 0.25, 959, 269}, {{0, 0, 1920, 1080}, 2, -1, 1919, 0},
      {{960, 0, 1920, 1080}, 0, 0, 960, 0},  // the right half as its own display
      {{960, 0, 1920, 1080}, 1, 0.5, 1919, 539},
  };
  for (const auto& c : cases) {
    platform::doInputMouseMove(c.bounds, c.x, c.y);
    // The move travels on the input worker's own connection: wait until the server has it.
    int rx = -1, ry = -1;
    for (int i = 0; i < 1000 && (rx != c.rx || ry != c.ry); ++i) {
      Window r, child;
      int wx, wy;
      unsigned mask;
      ASSERT_TRUE(XQueryPointer(d, DefaultRootWindow(d), &r, &child, &rx, &ry, &wx, &wy, &mask));
      if (rx != c.rx || ry != c.ry) usleep(2000);
    }
    EXPECT_EQ(rx, c.rx) << c.x << "," << c.y;
    EXPECT_EQ(ry, c.ry) << c.x << "," << c.y;
  }
}

TEST_F(XInput, ButtonsZeroToTwoOnlyAreClicked) {
  platform::doInputMouseMove({0, 0, 1920, 1080}, 0.5, 0.5);
  // An ignored number is followed by a valid one: the next press seen must be the valid one.
  const struct {
    int b;
    unsigned button;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}};
  for (const auto& c : cases) {
    for (int ignored : {3, 4, -1}) {
      platform::doInputMouseButton(ignored, true);
      platform::doInputMouseButton(ignored, false);
    }
    platform::doInputMouseButton(c.b, true);
    platform::doInputMouseButton(c.b, false);
    EXPECT_EQ(nextButtonPress(), c.button) << "b " << c.b;
  }
}

TEST_F(XInput, WheelTurnsIntoNotchButtons) {
  platform::doInputMouseMove({0, 0, 1920, 1080}, 0.5, 0.5);
  const struct {
    std::vector<std::pair<int, int>> wheel;  // (dy, dx) events
    std::vector<unsigned> buttons;
  } cases[] = {
      {{{120, 0}}, {4}},
      {{{-240, 0}}, {5, 5}},
      {{{0, 120}}, {7}},
      {{{0, -120}}, {6}},
      {{{120, -120}}, {4, 6}},    // vertical first
      {{{60, 0}, {60, 0}}, {4}},  // halves add up to one notch
      {{{0, 0}}, {}},
  };
  for (const auto& c : cases) {
    for (auto [dy, dx] : c.wheel) platform::doInputWheel(dy, dx);
    platform::doInputMouseButton(0, true);  // marks the end of this case's events
    platform::doInputMouseButton(0, false);
    std::vector<unsigned> got;
    for (unsigned b; (b = nextButtonPress()) != 1 && b != 0;) got.push_back(b);
    EXPECT_EQ(got, c.buttons);
  }
}

TEST_F(XInput, KeysReachTheFocusedWindow) {
  const struct {
    int vk;
    bool ext;
    KeySym keysym;
  } cases[] = {
      {0x41, false, XK_a},        {0x35, false, XK_5},
      {0x0D, false, XK_Return},   {0x0D, true, XK_KP_Enter},
      {0x11, true, XK_Control_R}, {0x12, true, XK_Alt_R},
      {0x24, true, XK_Home},      {0x24, false, XK_KP_Home},
      {0x70, false, XK_F1},       {0xBA, false, XK_semicolon},
      {0xE2, false, XK_less},     {0x7C, false, XK_F13},  // not in the map
  };
  for (const auto& c : cases) {
    platform::doInputKey(c.vk, c.ext, true);
    platform::doInputKey(c.vk, c.ext, false);
    EXPECT_EQ(nextKeyPress(), c.keysym) << "vk " << c.vk << " ext " << c.ext;
  }
}

TEST_F(XInput, ShiftHeldTypesCapitals) {
  platform::doInputKey(0x10, false, true);
  platform::doInputKey(0x41, false, true);
  platform::doInputKey(0x41, false, false);
  platform::doInputKey(0x10, false, false);
  XEvent ev;
  ASSERT_TRUE(waitForEvent(d, ev, [](const XEvent& e) {
    return e.type == KeyPress && XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0) == XK_a;
  }));
  char buf[8] = {};
  KeySym sym;
  ASSERT_EQ(XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr), 1);
  EXPECT_EQ(buf[0], 'A');
}

// Punctuation follows the host's layout: with a Brazilian map, the key right of L gives ç for the
// code that means ";" on a US keyboard (as Windows gives the host layout's character).
TEST_F(XInput, PunctuationFollowsTheHostLayout) {
  const KeyCode ac10 = XKeysymToKeycode(d, XK_semicolon);
  ASSERT_TRUE(ac10);
  int per = 0;
  KeySym* saved = XGetKeyboardMapping(d, ac10, 1, &per);
  KeySym brazilian[] = {XK_ccedilla, XK_Ccedilla};
  XChangeKeyboardMapping(d, ac10, 2, brazilian, 1);
  XSync(d, False);

  platform::doInputKey(0xBA, false, true);
  platform::doInputKey(0xBA, false, false);
  const KeySym got = nextKeyPress();
  XChangeKeyboardMapping(d, ac10, per, saved, 1);
  XFree(saved);
  XSync(d, False);
  EXPECT_EQ(got, static_cast<KeySym>(XK_ccedilla));
}

// A layout switch between press and release must not leave the key stuck down.
TEST_F(XInput, ReleaseLiftsTheKeyThatWentDown) {
  const KeyCode aKey = XKeysymToKeycode(d, XK_a), qKey = XKeysymToKeycode(d, XK_q);
  ASSERT_TRUE(aKey && qKey);
  auto bind = [&](KeyCode kc, KeySym sym) { XChangeKeyboardMapping(d, kc, 1, &sym, 1); };
  int per = 0;
  KeySym* saved[2] = {XGetKeyboardMapping(d, aKey, 1, &per), XGetKeyboardMapping(d, qKey, 1, &per)};

  platform::doInputKey(0x41, false, true);
  XEvent ev;
  ASSERT_TRUE(waitForEvent(d, ev, [](const XEvent& e) { return e.type == KeyPress; }));
  bind(aKey, XK_q);
  bind(qKey, XK_a);
  XSync(d, False);
  platform::doInputKey(0x41, false, false);
  // A release of the wrong key would never arrive (X drops releases of keys that are up).
  waitForEvent(
      d, ev, [](const XEvent& e) { return e.type == KeyRelease; }, std::chrono::milliseconds(500));
  char keys[32];
  XQueryKeymap(d, keys);
  const bool aDown = keys[aKey / 8] & (1 << (aKey % 8)), qDown = keys[qKey / 8] & (1 << (qKey % 8));
  XChangeKeyboardMapping(d, aKey, per, saved[0], 1);
  XChangeKeyboardMapping(d, qKey, per, saved[1], 1);
  XFree(saved[0]);
  XFree(saved[1]);
  XSync(d, False);
  EXPECT_FALSE(aDown);
  EXPECT_FALSE(qDown);
}

// The viewer repeats a held key itself; the server must not add repeats of its own when the
// release comes late, and each repeated key down must type once more.
TEST_F(XInput, HeldKeyRepeatsOnlyAsTheViewerRepeatsIt) {
  const KeyCode aKey = XKeysymToKeycode(d, XK_a);
  ASSERT_TRUE(aKey);
  // Repeats after 50 ms, 50 a second: a hold of 400 ms would make several on its own.
  unsigned delay = 0, interval = 0;
  XkbGetAutoRepeatRate(d, XkbUseCoreKbd, &delay, &interval);
  XkbSetAutoRepeatRate(d, XkbUseCoreKbd, 50, 20);
  XSync(d, False);
  // Key presses that reach the window until it has been quiet for 300 ms.
  auto presses = [&] {
    int n = 0;
    XEvent ev;
    while (waitForEvent(
        d, ev, [](const XEvent& e) { return e.type == KeyPress || e.type == KeyRelease; },
        std::chrono::milliseconds(300)))
      n += ev.type == KeyPress;
    return n;
  };
  const struct { int downs; } cases[] = {{1}, {3}};
  for (const auto& c : cases) {
    for (int i = 0; i < c.downs; ++i) {
      platform::doInputKey(0x41, false, true);
      usleep(400'000);  // a release that arrives late
    }
    platform::doInputKey(0x41, false, false);
    EXPECT_EQ(presses(), c.downs) << c.downs << " key downs";
  }
  XKeyboardState state;
  XGetKeyboardControl(d, &state);
  XkbSetAutoRepeatRate(d, XkbUseCoreKbd, delay, interval);
  XSync(d, False);
  EXPECT_TRUE(state.auto_repeats[aKey / 8] & (1 << (aKey % 8)))
      << "the key repeats again for the local user";
}

}  // namespace
