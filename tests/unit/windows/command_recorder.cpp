// A stand-in for one of Windows' own programs (explorer.exe, powershell.exe) in a test's Wine
// prefix: it records the arguments it was started with, after a line "--", one per line in UTF-8,
// in "<its own file name>.txt" in the folder COMMAND_RECORD names (appending, so that several
// starts show), and ends with status 0.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t folder[MAX_PATH * 4], self[MAX_PATH * 4];
  if (!GetEnvironmentVariableW(L"COMMAND_RECORD", folder, MAX_PATH * 4)) return 0;
  if (!GetModuleFileNameW(nullptr, self, MAX_PATH * 4)) return 0;
  std::wstring name = self;
  name = name.substr(name.find_last_of(L"\\/") + 1);
  const std::wstring file = std::wstring(folder) + L"\\" + name + L".txt";
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string lines = "--\n";
  for (int i = 1; argv && i < argc; ++i) lines += utf8(argv[i]) + "\n";
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(h, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    CloseHandle(h);
  }
  return 0;
}
