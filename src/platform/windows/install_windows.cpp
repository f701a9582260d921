// Installation without an installer or administrator rights: the installed copy under
// %LocalAppData%\Programs, the log-on start in the current user's Run key, and the desktop
// shortcut made by PowerShell through WScript.Shell.
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/windows/install_commands.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>

namespace platform {

namespace {

const wchar_t* const runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const runValue = L"BrevantoRemote";
const char* const shortcutName = "Acesso Remoto.lnk";
const char* const formerShortcutName = "Brevanto Remote.lnk";  // layouts before version 3

bool exists(const std::string& path) {
  return GetFileAttributesW(win::widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string folderOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Windows file names ignore letter case.
bool samePath(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(win::widen(a).c_str(), -1, win::widen(b).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}

Result<> createShortcut(const std::string& target, const std::string& icon) {
  const win::Shortcut s{desktopDir() + "\\" + shortcutName, target, folderOf(target),
                        (icon.empty() ? target : icon) + ",0", "Acesso Remoto"};
  std::vector<std::string> cmd{"powershell.exe"};
  const auto args = win::powershellArgs(win::shortcutScript(s));
  cmd.insert(cmd.end(), args.begin(), args.end());
  const auto run = win::runHidden(cmd);
  if (run.started && run.exitCode == 0) return {};
  std::string output = run.output;
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  output.erase(output.begin(), std::find_if(output.begin(), output.end(), notSpace));
  output.erase(std::find_if(output.rbegin(), output.rend(), notSpace).base(), output.end());
  return Failure{"atalho não criado: " + output};
}

Result<> copyRunning(const std::string& installed, const std::string& bytes) {
  makeDirs(folderOf(installed), 0755);
  if (!writeFileSynced(installed, bytes, 0755)) return Failure{win::errorText(GetLastError())};
  return {};
}

}  // namespace

std::string installedExe(const std::string& programFile) {
  return win::envVar("LocalAppData") + "\\Programs\\Brevanto Remote\\" + programFile;
}

std::string launchExe(const std::string& programFile) {
  const std::string installed = installedExe(programFile);
  return exists(installed) ? installed : executablePath();
}

bool getAutostart() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0;
  const bool found = RegQueryValueExW(key, runValue, nullptr, &type, nullptr, nullptr) ==
                         ERROR_SUCCESS &&
                     (type == REG_SZ || type == REG_EXPAND_SZ);
  RegCloseKey(key);
  return found;
}

void setAutostart(const std::string& programFile, bool on) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  if (on) {
    const std::wstring command = win::widen(win::autostartCommand(launchExe(programFile)));
    RegSetValueExW(key, runValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(key, runValue);
  }
  RegCloseKey(key);
}

Result<> install(const std::string& programFile, bool shortcut, const std::string& icon) {
  const std::string running = executablePath();
  if (running.empty()) return Failure{"caminho do programa desconhecido"};
  std::string chosen = installedExe(programFile);
  if (!samePath(running, chosen)) {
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
  if (running.empty() || samePath(running, installed)) return {};
  auto bytes = readFile(running);
  if (!bytes) return {};
  // The running copy always wins, newer or older; equal bytes are left alone.
  if (auto current = readFile(installed); current && *current == *bytes) return {};
  return copyRunning(installed, *bytes);
}

std::optional<Result<>> renewShortcut(const std::string& programFile, const std::string& icon) {
  const std::string dir = desktopDir();
  if (!exists(dir + "\\" + formerShortcutName) && !exists(dir + "\\" + shortcutName))
    return std::nullopt;
  removeFile(dir + "\\" + formerShortcutName);
  return createShortcut(launchExe(programFile), icon);
}

}  // namespace platform
