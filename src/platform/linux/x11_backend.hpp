#pragma once
// The X11 side of the Linux desktop: capture, input, clipboard and input block as they were before
// the Wayland backend came beside them. desktop_backend.cpp picks one of the two once and the
// platform interface (capture.hpp, input.hpp, clipboard.hpp, input_block.hpp) forwards to it.
#include "base/result.hpp"
#include "platform/capture.hpp"
#include "platform/rect.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::x11 {

std::unique_ptr<Capturer> createCapturer();
void doInputMouseMove(Rect display, double x, double y);
void doInputMouseButton(int b, bool down);
void doInputWheel(int dy, int dx);
void doInputKey(int vk, bool ext, bool down);
Result<> setClipboardText(const std::string& text);
std::vector<std::string> clipboardFiles();
std::optional<std::string> clipboardText();
Result<> blockInput(bool on, std::function<void()> releasedLocally);

}  // namespace platform::x11
