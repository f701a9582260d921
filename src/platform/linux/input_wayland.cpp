// Input on GNOME Wayland: the Notify* calls of the running remote desktop session. Without a
// running session (no capture under way) input has nowhere to go and is dropped, as X11 input is
// without a display. Only the input worker calls these, so the held keys are its own.
#include "platform/linux/evdev_keys.hpp"
#include "platform/linux/desktop_session.hpp"
#include "platform/linux/wayland_backend.hpp"
#include "platform/pointer_map.hpp"
#include "platform/wheel_notches.hpp"

#include <linux/input-event-codes.h>

#include <array>

namespace platform::wayland {

namespace {

struct InputState {
  WheelNotches vertical, horizontal;
  // What each key went down as, so that its release lifts the same key.
  std::array<std::array<WaylandKey, 2>, 256> down{};
};

thread_local InputState st;

void send(DesktopSession& s, const WaylandKey& k, bool down) {
  if (k.kind == WaylandKey::evdev)
    s.keycode(k.value, down);
  else if (k.kind == WaylandKey::keysym)
    s.keysym(k.value, down);
}

}  // namespace

void doInputMouseMove(Rect display, double x, double y) {
  const auto s = DesktopSession::current();
  if (!s) return;
  const DesktopPoint p = pointerPixel(display, x, y);
  // The stream of the monitor shown: the one at the display's corner, else the one under the
  // point. Motion goes in that stream's own pixels.
  const auto& monitors = s->monitors();
  std::size_t at = monitors.size();
  for (std::size_t i = 0; i < monitors.size() && at == monitors.size(); ++i)
    if (monitors[i].rect.left == display.left && monitors[i].rect.top == display.top) at = i;
  for (std::size_t i = 0; i < monitors.size() && at == monitors.size(); ++i) {
    const Rect& r = monitors[i].rect;
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) at = i;
  }
  if (at == monitors.size()) return;
  s->pointerTo(at, p.x - monitors[at].rect.left, p.y - monitors[at].rect.top);
}

void doInputMouseButton(int b, bool down) {
  static constexpr std::int32_t buttons[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};  // main, aux, secondary
  if (b < 0 || b > 2) return;
  if (const auto s = DesktopSession::current()) s->button(buttons[b], down);
}

void doInputWheel(int dy, int dx) {
  const int v = dy ? st.vertical.add(dy) : 0;
  const int h = dx ? st.horizontal.add(dx) : 0;
  if (!v && !h) return;
  const auto s = DesktopSession::current();
  if (!s) return;
  // Mutter's steps go down and right; the viewer's dy goes away from the user (up).
  if (v) s->axisSteps(0, -v);
  if (h) s->axisSteps(1, h);
}

void doInputKey(int vk, bool ext, bool down) {
  if (vk < 1 || vk > 255) return;
  const auto s = DesktopSession::current();
  if (!s) return;
  WaylandKey& held = st.down[vk][ext ? 1 : 0];
  const WaylandKey key = held.kind != WaylandKey::none ? held : waylandKey(x11::vkToKey(vk, ext));
  if (key.kind == WaylandKey::none) return;
  // The viewer repeats a held key itself, one key down each time: pressed anew, as a key the
  // system repeats looks to programs.
  if (down && held == key) send(*s, key, false);
  send(*s, key, down);
  held = down ? key : WaylandKey{};
}

Result<> setClipboardText(const std::string& text) {
  const auto s = DesktopSession::current();
  if (!s) return Failure{"não foi possível colar"};
  return s->setClipboardText(text);
}

}  // namespace platform::wayland
