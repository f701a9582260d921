// The elevated restart: ShellExecuteW's "runas" verb raises Windows' confirmation prompt and
// starts the executable as administrator once the local user agrees.
#include "platform/elevation.hpp"
#include "platform/platform.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace platform {

Result<> elevate(const std::vector<std::string>& args) {
  const std::string exe = executablePath();
  if (exe.empty()) return Failure{"caminho do programa desconhecido"};
  // The program's own arguments are free of spaces and come out unchanged; quoting keeps any
  // other from splitting into more.
  // The shell may hand the verb to extensions, which expect COM on the calling thread (the
  // relaunch's own).
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring params = win::widen(win::commandLine(args));
  const auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"runas", win::widen(exe).c_str(), params.c_str(), nullptr, SW_SHOWNORMAL));
  if (r <= 32) return Failure{"a elevação foi recusada (" + std::to_string(r) + ")"};
  return {};
}

}  // namespace platform
