// What was copied on GNOME Wayland, read through the remote desktop session's clipboard. The
// copied-files list: in the file manager's own type first (it knows "cut" from "copy"), then as a
// plain URI list, the same lists as on X11; text as UTF-8. Without a running session (no capture
// under way) there is no clipboard to read.
#include "platform/linux/copied_files.hpp"
#include "platform/linux/desktop_session.hpp"
#include "platform/linux/wayland_backend.hpp"

namespace platform::wayland {

namespace {

constexpr std::size_t maxNames = 2000;

}  // namespace

std::vector<std::string> clipboardFiles() {
  const auto s = DesktopSession::current();
  if (!s) return {};
  std::vector<std::string> paths;
  if (auto gnome = s->readClipboard("x-special/gnome-copied-files"))
    paths = xdg::parseGnomeCopiedFiles(*gnome);
  else if (auto uris = s->readClipboard("text/uri-list"))
    paths = xdg::parseUriList(*uris);
  if (paths.size() > maxNames) paths.resize(maxNames);
  return paths;
}

std::optional<std::string> clipboardText() {
  const auto s = DesktopSession::current();
  return s ? s->readClipboard("text/plain;charset=utf-8") : std::nullopt;
}

}  // namespace platform::wayland
