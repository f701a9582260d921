#pragma once
// The records the input worker hands to SendInput, one per event, worked out without Windows so
// that the arithmetic and the tables can be checked natively.
#include "platform/rect.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::win {

// The MOUSEINPUT fields that vary; time and extra information are always 0.
struct MouseEvent {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t data = 0;
  std::uint32_t flags = 0;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// An absolute move over the whole virtual desktop (MOVE | VIRTUALDESK | ABSOLUTE) to (x, y),
// each 0..1 across `display`; nothing for a desktop of one pixel or less either way.
std::optional<MouseEvent> moveEvent(Rect display, double x, double y, Rect virtualDesktop);

// Button 0 (left, the primary), 1 (middle) or 2 (right) pressed or released where the pointer is;
// nothing for any other number. With the buttons swapped for a left-handed user (SM_SWAPBUTTON),
// Windows swaps injected buttons too, so left and right are sent the other way round and the
// technician's left click stays a primary click.
std::optional<MouseEvent> buttonEvent(int b, bool down, bool swapped);

// The vertical wheel event first, then the horizontal one, each only when its amount is not 0.
std::vector<MouseEvent> wheelEvents(int dy, int dx);

// KEYBDINPUT flags for a key: extended, and key up for a release. No scan-code flag: Windows acts
// on the virtual key, the scan code rides along for programs that read it.
std::uint32_t keyFlags(bool ext, bool down);

}  // namespace platform::win
