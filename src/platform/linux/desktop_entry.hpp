#pragma once
// Desktop entries (the freedesktop .desktop format): launchers on the desktop, the log-on start
// entry and the entry that names the program's window.
#include <string>

namespace platform::xdg {

// A value for the Exec key: quoted, with the characters the format reserves escaped.
std::string execQuote(const std::string& s);

struct DesktopEntry {
  std::string exec;     // already quoted
  std::string dir;      // Path, the working folder; none when empty
  std::string icon;     // an icon file's path; none when empty
  std::string wmClass;  // StartupWMClass, the window class it owns; none when empty
};
std::string desktopEntryText(const DesktopEntry& e);

}  // namespace platform::xdg
