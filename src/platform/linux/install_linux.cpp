// Installation on a freedesktop system: the installed copy under $XDG_DATA_HOME, the log-on start
// entry in ~/.config/autostart and a launcher on the desktop.
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/install_parts.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/user_dirs.hpp"
#include "platform/platform.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string xdgDir(const char* var, const char* fallback) {
  if (auto set = xdg::env(var); !set.empty()) return set;
  return xdg::env("HOME") + fallback;
}

std::string autostartFile() { return appDataDir() + "/autostart/BrevantoRemote.desktop"; }

}  // namespace

namespace install_parts {

bool samePath(const std::string& a, const std::string& b) { return a == b; }

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string shortcutPath(bool former) {
  // "Brevanto Remote" is the name of layouts before version 3.
  return desktopDir() + (former ? "/Brevanto Remote.desktop" : "/Acesso Remoto.desktop");
}

// An executable is no picture here: without an icon copy the launcher shows the desktop's default.
Result<> createShortcut(const std::string& target, const std::string& icon) {
  const std::string path = shortcutPath(false);
  makeDirs(fs::path(path).parent_path().string(), 0755);
  const xdg::DesktopEntry entry{xdg::execQuote(target), fs::path(target).parent_path().string(),
                                icon, ""};
  if (!writeFileSynced(path, xdg::desktopEntryText(entry), 0755))
    return Failure{"atalho não criado: " + std::string(std::strerror(errno))};
  return {};
}

Result<> copyRunning(const std::string& installed, const std::string& bytes) {
  makeDirs(fs::path(installed).parent_path().string(), 0755);
  if (!writeFileSynced(installed, bytes, 0755)) return Failure{std::strerror(errno)};
  // Past the umask. As root the copy is a file just created with that mode: a chmod by name
  // could follow a link put there since.
  if (::geteuid() != 0) ::chmod(installed.c_str(), 0755);
  return {};
}

}  // namespace install_parts

std::string installedExe(const std::string& programFile) {
  return xdgDir("XDG_DATA_HOME", "/.local/share") + "/Brevanto Remote/" + programFile;
}

bool getAutostart() {
  std::error_code ec;
  return fs::is_regular_file(autostartFile(), ec);
}

void setAutostart(const std::string& programFile, bool on) {
  if (!on) {
    removeFile(autostartFile());
    return;
  }
  makeDirs(appDataDir() + "/autostart", 0700);
  writeFileSynced(
      autostartFile(),
      xdg::desktopEntryText({xdg::execQuote(launchExe(programFile)) + " --background", "", "", ""}),
      0644);
}

}  // namespace platform
