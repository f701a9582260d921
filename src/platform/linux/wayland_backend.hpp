#pragma once
// The Wayland side of the Linux desktop: a remote desktop session through mutter's own
// RemoteDesktop and ScreenCast D-Bus interfaces (no dialog of their own; the program has already
// asked the local user) or, where those are out of reach, through the desktop portal (whose
// dialog asks again); frames from PipeWire, input through the session's Notify* calls, pasted
// text through mutter's session clipboard. notes/wayland.md (the probe behind it) has the
// measurements.
#include "base/result.hpp"
#include "platform/capture.hpp"
#include "platform/rect.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::wayland {

// Whether this program runs on a Wayland desktop it can host: WAYLAND_DISPLAY set, and either
// org.gnome.Mutter.RemoteDesktop and org.gnome.Mutter.ScreenCast owned on the session bus, or the
// portal offering a remote desktop (desktop_session.hpp's route). Asked once; the answer holds for
// the life of the process.
bool chosen();

std::unique_ptr<Capturer> createCapturer();
void doInputMouseMove(Rect display, double x, double y);
void doInputMouseButton(int b, bool down);
void doInputWheel(int dy, int dx);
void doInputKey(int vk, bool ext, bool down);
Result<> setClipboardText(const std::string& text);
std::vector<std::string> clipboardFiles();
std::optional<std::string> clipboardText();

}  // namespace platform::wayland
