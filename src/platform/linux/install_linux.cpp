// Installation on a freedesktop system: the installed copy under $XDG_DATA_HOME, the log-on start
// entry in ~/.config/autostart and a launcher on the desktop.
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/user_dirs.hpp"
#include "platform/platform.hpp"

#include <sys/stat.h>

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

const char* shortcutName = "Acesso Remoto.desktop";
const char* formerShortcutName = "Brevanto Remote.desktop";  // layouts before version 3

// An executable is no picture here: without an icon copy the launcher shows the desktop's default.
Result<> createShortcut(const std::string& target, const std::string& icon) {
  std::string dir = desktopDir();
  std::string path = dir + "/" + shortcutName;
  makeDirs(dir, 0755);
  const xdg::DesktopEntry entry{xdg::execQuote(target), fs::path(target).parent_path().string(),
                                icon, ""};
  if (!writeFileSynced(path, xdg::desktopEntryText(entry), 0755))
    return Failure{"atalho não criado: " + std::string(std::strerror(errno))};
  return {};
}

// Writes the running executable's bytes over the installed copy; the error is the system's text.
Result<> copyRunning(const std::string& installed, const std::string& bytes) {
  makeDirs(fs::path(installed).parent_path().string(), 0755);
  if (!writeFileSynced(installed, bytes, 0755)) return Failure{std::strerror(errno)};
  ::chmod(installed.c_str(), 0755);
  return {};
}

}  // namespace

std::string installedExe(const std::string& programFile) {
  return xdgDir("XDG_DATA_HOME", "/.local/share") + "/Brevanto Remote/" + programFile;
}

std::string launchExe(const std::string& programFile) {
  std::error_code ec;
  if (fs::exists(installedExe(programFile), ec)) return installedExe(programFile);
  return executablePath();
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

Result<> install(const std::string& programFile, bool shortcut, const std::string& icon) {
  std::string running = executablePath();
  if (running.empty()) return Failure{"caminho do programa desconhecido"};
  std::string chosen = installedExe(programFile);
  if (running != chosen) {
    auto bytes = readFile(running);
    if (!bytes)
      return Failure{"não foi possível ler o programa: " + std::string(std::strerror(errno))};
    // A copy that cannot be written leaves the shortcut on the running executable.
    if (!copyRunning(chosen, *bytes).ok()) chosen = running;
  }
  if (getAutostart()) setAutostart(programFile, true);
  if (shortcut) return createShortcut(chosen, icon);
  return {};
}

Result<> refreshInstalledCopy(const std::string& programFile) {
  const std::string running = executablePath();
  const std::string installed = installedExe(programFile);
  if (running.empty() || running == installed) return {};
  auto bytes = readFile(running);
  if (!bytes) return {};
  // The running copy always wins, newer or older; equal bytes are left alone.
  if (auto current = readFile(installed); current && *current == *bytes) return {};
  return copyRunning(installed, *bytes);
}

std::optional<Result<>> renewShortcut(const std::string& programFile, const std::string& icon) {
  const std::string dir = desktopDir();
  std::error_code ec;
  const bool former = fs::exists(dir + "/" + formerShortcutName, ec);
  if (!former && !fs::exists(dir + "/" + shortcutName, ec)) return std::nullopt;
  removeFile(dir + "/" + formerShortcutName);
  return createShortcut(launchExe(programFile), icon);
}

}  // namespace platform
