#pragma once
// Synthetic pointer, wheel and key input. Only the input worker calls these, one at a time; the
// first call opens the worker's own display connection. Without a display they do nothing.
#include "platform/rect.hpp"

namespace platform {

// Moves the pointer to (x, y), each 0..1 across `display` (clamped), a rectangle on the virtual
// desktop.
void doInputMouseMove(Rect display, double x, double y);

// Presses or releases button 0 (main), 1 (auxiliary) or 2 (secondary) where the pointer is;
// other numbers do nothing.
void doInputMouseButton(int b, bool down);

// Wheel amounts in Windows wheel units (120 per notch): positive dy away from the user, positive
// dx to the right. Vertical first.
void doInputWheel(int dy, int dx);

// Presses or releases the key of Windows virtual-key code vk (1..255); `ext` marks the keys Windows
// calls extended (right Ctrl and Alt, the navigation block, keypad Enter and Divide...).
void doInputKey(int vk, bool ext, bool down);

}  // namespace platform
