// Installation without an installer or administrator rights: the installed copy under
// %LocalAppData%\Programs, the log-on start in the current user's Run key, and the desktop
// shortcut made by PowerShell through WScript.Shell.
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/install_parts.hpp"
#include "platform/platform.hpp"
#include "platform/windows/install_commands.hpp"
#include "platform/windows/process.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

const wchar_t* const runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const runValue = L"BrevantoRemote";

std::string folderOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

namespace install_parts {

bool exists(const std::string& path) {
  return GetFileAttributesW(win::widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string shortcutPath(bool former) {
  // "Brevanto Remote" is the name of layouts before version 3.
  return desktopDir() + (former ? "\\Brevanto Remote.lnk" : "\\Acesso Remoto.lnk");
}

// Windows file names ignore letter case.
bool samePath(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(win::widen(a).c_str(), -1, win::widen(b).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}

Result<> createShortcut(const std::string& target, const std::string& icon) {
  const win::Shortcut s{shortcutPath(false), target, folderOf(target),
                        (icon.empty() ? target : icon) + ",0", "Acesso Remoto"};
  std::vector<std::string> cmd{win::systemProgram("WindowsPowerShell\\v1.0\\powershell.exe")};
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

}  // namespace install_parts

// Windows starts a file as a program only by its ".exe" ending.
std::string installedExe(const std::string& programFile) {
  return win::envVar("LocalAppData") + "\\Programs\\Brevanto Remote\\" + programFile + ".exe";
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

}  // namespace platform
