// Chooses, once, which desktop the Linux platform layer speaks to: GNOME on Wayland through
// mutter's interfaces when they are there, X11 otherwise (as Chromium's Ozone picks X11 or Wayland
// at run time). Nothing above this file learns which one runs.
#include "platform/capture.hpp"
#include "platform/clipboard.hpp"
#include "platform/files.hpp"
#include "platform/input.hpp"
#include "platform/input_block.hpp"
#include "platform/linux/wayland_backend.hpp"
#include "platform/linux/x11_backend.hpp"

namespace platform {

std::unique_ptr<Capturer> createCapturer() {
  return wayland::chosen() ? wayland::createCapturer() : x11::createCapturer();
}

void doInputMouseMove(Rect display, double x, double y) {
  if (wayland::chosen())
    wayland::doInputMouseMove(display, x, y);
  else
    x11::doInputMouseMove(display, x, y);
}

void doInputMouseButton(int b, bool down) {
  if (wayland::chosen())
    wayland::doInputMouseButton(b, down);
  else
    x11::doInputMouseButton(b, down);
}

void doInputWheel(int dy, int dx) {
  if (wayland::chosen())
    wayland::doInputWheel(dy, dx);
  else
    x11::doInputWheel(dy, dx);
}

void doInputKey(int vk, bool ext, bool down) {
  if (wayland::chosen())
    wayland::doInputKey(vk, ext, down);
  else
    x11::doInputKey(vk, ext, down);
}

Result<> setClipboardText(const std::string& text) {
  if (text.find('\0') != std::string::npos) return Failure{"texto com caractere nulo"};
  return wayland::chosen() ? wayland::setClipboardText(text) : x11::setClipboardText(text);
}

std::vector<std::string> clipboardFiles() {
  return wayland::chosen() ? wayland::clipboardFiles() : x11::clipboardFiles();
}

std::optional<std::string> clipboardText() {
  return wayland::chosen() ? wayland::clipboardText() : x11::clipboardText();
}

// A Wayland compositor keeps the physical devices to itself: mutter offers no call that stops
// them (its remote desktop session only adds a virtual pointer and keyboard beside them), so a
// block is refused, and the session tells the technician so, as it does wherever blocking fails.
// A release always succeeds.
Result<> blockInput(bool on, std::function<void()> releasedLocally) {
  if (wayland::chosen()) {
    if (on) return Failure{"o Wayland não permite bloquear as entradas"};
    return {};
  }
  return x11::blockInput(on, std::move(releasedLocally));
}

}  // namespace platform
