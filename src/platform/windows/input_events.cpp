#include "platform/windows/input_events.hpp"
#include "platform/pointer_map.hpp"

namespace platform::win {

namespace {

constexpr std::uint32_t moveAbsolute = 0x0001 | 0x4000 | 0x8000;
constexpr std::uint32_t wheel = 0x0800, hwheel = 0x1000;
constexpr std::uint32_t extendedKey = 0x0001, keyUp = 0x0002;

}  // namespace

std::optional<MouseEvent> moveEvent(Rect display, double x, double y, Rect virtualDesktop) {
  auto p = absolutePointer(pointerPixel(display, x, y), virtualDesktop);
  if (!p) return std::nullopt;
  return MouseEvent{p->x, p->y, 0, moveAbsolute};
}

std::optional<MouseEvent> buttonEvent(int b, bool down, bool swapped) {
  // Press and release flags of the left, middle and right buttons.
  static constexpr std::uint32_t flags[3][2] = {{0x0002, 0x0004}, {0x0020, 0x0040}, {0x0008, 0x0010}};
  if (b < 0 || b > 2) return std::nullopt;
  if (swapped && b != 1) b = 2 - b;
  return MouseEvent{0, 0, 0, flags[b][down ? 0 : 1]};
}

std::vector<MouseEvent> wheelEvents(int dy, int dx) {
  // mouseData holds the amount as a 32-bit two's-complement value: negative turns toward the user
  // or tilts left.
  std::vector<MouseEvent> out;
  if (dy != 0) out.push_back({0, 0, static_cast<std::uint32_t>(dy), wheel});
  if (dx != 0) out.push_back({0, 0, static_cast<std::uint32_t>(dx), hwheel});
  return out;
}

std::uint32_t keyFlags(bool ext, bool down) { return (ext ? extendedKey : 0) | (down ? 0 : keyUp); }

}  // namespace platform::win
