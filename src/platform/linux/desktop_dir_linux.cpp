#include "platform/files.hpp"
#include "platform/linux/user_dirs.hpp"
#include "platform/platform.hpp"

namespace platform {

// XDG_DESKTOP_DIR in the environment first: desktop sessions may export it, and it lets a test
// point the program at a folder of its own.
std::string desktopDir() {
  if (auto set = xdg::env("XDG_DESKTOP_DIR"); !set.empty()) return set;
  const std::string home = xdg::env("HOME");
  // user-dirs.dirs lives in the per-user configuration folder, appDataDir here.
  if (const std::string config = appDataDir(); !config.empty())
    if (auto text = readFile(config + "/user-dirs.dirs"))
      if (auto dir = xdg::desktopFromUserDirs(*text, home)) return *dir;
  return home + "/Desktop";
}

}  // namespace platform
