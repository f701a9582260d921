// Installation on a freedesktop system: the installed copy under $XDG_DATA_HOME, the log-on start
// entry in ~/.config/autostart and a launcher on the desktop.
#include "platform/files.hpp"
#include "platform/platform.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string home() {
  const char* h = std::getenv("HOME");
  return h ? h : "";
}

std::string xdg(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && *v) return v;
  return home() + fallback;
}

std::string installedExe(const std::string& programFile) {
  return xdg("XDG_DATA_HOME", "/.local/share") + "/Brevanto Remote/" + programFile;
}

std::string autostartFile() { return appDataDir() + "/autostart/BrevantoRemote.desktop"; }

// The installed copy once it exists, else the running executable.
std::string launchExe(const std::string& programFile) {
  std::error_code ec;
  if (fs::exists(installedExe(programFile), ec)) return installedExe(programFile);
  return executablePath();
}

// A value for the Exec key: quoted, with the characters the desktop-entry format reserves escaped.
std::string execQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string desktopEntry(const std::string& exec, const std::string& dir) {
  std::string text =
      "[Desktop Entry]\nType=Application\nName=Acesso Remoto\nComment=Acesso Remoto\nExec=" + exec +
      "\n";
  if (!dir.empty()) text += "Path=" + dir + "\n";
  return text + "Terminal=false\n";
}

Result<> createShortcut(const std::string& target) {
  std::string dir = desktopDir();
  std::string path = dir + "/Acesso Remoto.desktop";
  makeDirs(dir, 0755);
  if (!writeFileSynced(
          path, desktopEntry(execQuote(target), fs::path(target).parent_path().string()), 0755))
    return Failure{"atalho não criado: " + std::string(std::strerror(errno))};
  return {};
}

}  // namespace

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
  writeFileSynced(autostartFile(),
                  desktopEntry(execQuote(launchExe(programFile)) + " --background", ""), 0644);
}

Result<> install(const std::string& programFile, bool shortcut) {
  std::string running = executablePath();
  if (running.empty()) return Failure{"caminho do programa desconhecido"};
  std::string chosen = installedExe(programFile);
  if (running != chosen) {
    auto bytes = readFile(running);
    if (!bytes)
      return Failure{"não foi possível ler o programa: " + std::string(std::strerror(errno))};
    makeDirs(fs::path(chosen).parent_path().string(), 0755);
    // A copy that cannot be written leaves the shortcut on the running executable.
    if (!writeFileSynced(chosen, *bytes, 0755))
      chosen = running;
    else
      ::chmod(chosen.c_str(), 0755);
  }
  if (getAutostart()) setAutostart(programFile, true);
  if (shortcut) return createShortcut(chosen);
  return {};
}

}  // namespace platform
