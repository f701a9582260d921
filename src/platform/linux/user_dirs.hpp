#pragma once
// The desktop folder as xdg-user-dirs records it in user-dirs.dirs: lines such as
// XDG_DESKTOP_DIR="$HOME/Área de Trabalho", a path that is absolute or starts with $HOME.
#include <optional>
#include <string>

namespace platform::xdg {

// An environment variable's value; empty when it is not set.
std::string env(const char* name);

// The DESKTOP entry of the file's `text`, with $HOME replaced by `home`; nothing when the file
// names none, or names a relative path (which xdg-user-dirs does not allow either).
std::optional<std::string> desktopFromUserDirs(const std::string& text, const std::string& home);

}  // namespace platform::xdg
