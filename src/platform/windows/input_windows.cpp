// Synthetic input through SendInput, one INPUT record per call: each event reaches Windows alone,
// in the order the input worker runs them.
#include "platform/input.hpp"
#include "platform/windows/input_events.hpp"

#include <windows.h>

namespace platform {

namespace {

void sendMouse(const win::MouseEvent& e) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = e.dx;
  in.mi.dy = e.dy;
  in.mi.mouseData = e.data;
  in.mi.dwFlags = e.flags;
  SendInput(1, &in, sizeof in);
}

// The virtual desktop, every display together, in physical pixels (the process is DPI aware).
Rect virtualDesktop() {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

void doInputMouseMove(Rect display, double x, double y) {
  if (auto e = win::moveEvent(display, x, y, virtualDesktop())) sendMouse(*e);
}

void doInputMouseButton(int b, bool down) {
  // Asked at each press: the user may change the setting while a session runs.
  if (auto e = win::buttonEvent(b, down, GetSystemMetrics(SM_SWAPBUTTON) != 0)) sendMouse(*e);
}

void doInputWheel(int dy, int dx) {
  for (const auto& e : win::wheelEvents(dy, dx)) sendMouse(e);
}

void doInputKey(int vk, bool ext, bool down) {
  if (vk < 1 || vk > 255) return;
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = static_cast<WORD>(vk);
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC) & 0xFFFF);
  in.ki.dwFlags = win::keyFlags(ext, down);
  SendInput(1, &in, sizeof in);
}

}  // namespace platform
