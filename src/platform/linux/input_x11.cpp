#include "platform/input.hpp"
#include "platform/linux/x11_backend.hpp"
#include "platform/linux/key_resolver.hpp"
#include "platform/linux/vk_keysym.hpp"
#include "platform/linux/x11_display.hpp"
#include "platform/pointer_map.hpp"
#include "platform/wheel_notches.hpp"

#include <X11/extensions/XTest.h>

#include <array>
#include <bitset>
#include <chrono>

namespace platform {

namespace {

// Everything the input worker keeps between actions. Only that one thread injects input, so the
// state is per thread rather than locked.
struct InputState {
  x11::DisplayPtr dpy;
  bool haveXTest = false;
  std::chrono::steady_clock::time_point nextTry{};
  x11::KeyResolver keys;
  WheelNotches vertical, horizontal;
  // The keycode each key went down with, so that its release lifts the same key even if the
  // keyboard map changed in between.
  std::array<std::array<KeyCode, 2>, 256> down{};
  // Keycodes whose server autorepeat this worker turned off while it holds them.
  std::bitset<256> repeatOff;
};

thread_local InputState st;

// The connection, opened on first use; after a failure it is tried again at most every 2 s, so a
// machine without a display costs nothing per event.
Display* display() {
  if (st.dpy) return st.haveXTest ? st.dpy.get() : nullptr;
  const auto now = std::chrono::steady_clock::now();
  if (now < st.nextTry) return nullptr;
  st.nextTry = now + std::chrono::seconds(2);
  st.dpy = x11::openDisplay();
  if (!st.dpy) return nullptr;
  int ev, err, major, minor;
  st.haveXTest = XTestQueryExtension(st.dpy.get(), &ev, &err, &major, &minor);
  st.keys.attach(st.dpy.get());
  return st.haveXTest ? st.dpy.get() : nullptr;
}

void clickWheel(Display* d, int notches, unsigned positive, unsigned negative) {
  const unsigned button = notches > 0 ? positive : negative;
  for (int i = notches > 0 ? notches : -notches; i > 0; --i) {
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
  }
}

}  // namespace

void x11::doInputMouseMove(Rect bounds, double x, double y) {
  Display* d = display();
  if (!d) return;
  Window root = DefaultRootWindow(d), rootRet;
  int rx, ry;
  unsigned w, h, border, depth;
  if (!XGetGeometry(d, root, &rootRet, &rx, &ry, &w, &h, &border, &depth)) return;
  // The root window is the virtual desktop; its origin is (0, 0).
  auto p = desktopPixel(pointerPixel(bounds, x, y),
                        Rect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)});
  if (!p) return;
  XTestFakeMotionEvent(d, DefaultScreen(d), p->x, p->y, CurrentTime);
  XFlush(d);
}

void x11::doInputMouseButton(int b, bool down) {
  static constexpr unsigned buttons[] = {1, 2,
                                         3};  // main (left), auxiliary (middle), secondary (right)
  if (b < 0 || b > 2) return;
  Display* d = display();
  if (!d) return;
  XTestFakeButtonEvent(d, buttons[b], down ? True : False, CurrentTime);
  XFlush(d);
}

void x11::doInputWheel(int dy, int dx) {
  Display* d = display();
  if (!d) return;
  // X wheels are buttons: 4 up (away from the user), 5 down, 6 left, 7 right.
  const int v = dy ? st.vertical.add(dy) : 0;
  const int h = dx ? st.horizontal.add(dx) : 0;
  clickWheel(d, v, 4, 5);
  clickWheel(d, h, 7, 6);
  if (v || h) XFlush(d);
}

namespace {

void setKeyRepeat(Display* d, KeyCode code, bool on) {
  XKeyboardControl control{};
  control.key = code;
  control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
  XChangeKeyboardControl(d, KBKey | KBAutoRepeatMode, &control);
}

// The viewer repeats a held key itself, one key down each time. The server's own autorepeat must
// stay out of it: a release that arrives late (network, a busy host) would otherwise let the server
// type the key again on its own. So a key this worker holds does not repeat in the server, and a
// repeated key down is pressed anew (release, press), which is how the server's autorepeat looks
// to applications; the server would ignore a second press of a key it already holds.
void pressKey(Display* d, KeyCode code, bool again) {
  if (again) {
    XTestFakeKeyEvent(d, code, False, CurrentTime);
  } else {
    XKeyboardState state;
    XGetKeyboardControl(d, &state);
    if (state.auto_repeats[code / 8] & (1 << (code % 8))) {
      setKeyRepeat(d, code, false);
      st.repeatOff.set(code);
    }
  }
  XTestFakeKeyEvent(d, code, True, CurrentTime);
}

void releaseKey(Display* d, KeyCode code) {
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (st.repeatOff.test(code)) {
    setKeyRepeat(d, code, true);
    st.repeatOff.reset(code);
  }
}

}  // namespace

void x11::doInputKey(int vk, bool ext, bool down) {
  if (vk < 1 || vk > 255) return;
  Display* d = display();
  if (!d) return;
  KeyCode& held = st.down[vk][ext ? 1 : 0];
  const KeyCode code = held ? held : st.keys.keycodeFor(x11::vkToKey(vk, ext));
  if (!code) return;
  if (down)
    pressKey(d, code, held == code);
  else
    releaseKey(d, code);
  held = down ? code : 0;
  XFlush(d);
}

}  // namespace platform
