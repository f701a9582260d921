#include "platform/platform.hpp"
#include "platform/windows/stop_requests.hpp"
#include "platform/windows/system_function.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <mutex>

namespace platform {

namespace {

std::mutex stopMu;  // one stop request at a time: a second waits for the first's quit
std::function<void()> onStopRequest;

BOOL WINAPI consoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      win::requestStop();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void win::requestStop() {
  std::lock_guard lock(stopMu);
  if (onStopRequest) onStopRequest();
}

void init() {
  // Libraries loaded from here on come from System32 only, never from this program's own folder
  // (often Downloads, where a planted DLL of a system library's name would load).
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Per-monitor (v2) aware where Windows 10 offers it, so that display rectangles, the virtual
  // desktop and captured pixels are all physical pixels; system-aware on older systems.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  auto setContext = win::systemFunction<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
  if (!setContext || !setContext(reinterpret_cast<HANDLE>(-4)))  // PER_MONITOR_AWARE_V2
    SetProcessDPIAware();
}

void watchStopRequests(std::function<void()> onStop) {
  {
    std::lock_guard lock(stopMu);
    onStopRequest = std::move(onStop);
  }
  // Windows runs the handler on a thread of its own for each event.
  SetConsoleCtrlHandler(consoleEvent, TRUE);
}

// A Windows desktop does not go away under a running program the way an X server can.
void watchDisplay(std::function<void()>) {}

std::string appDataDir() { return win::envVar("AppData"); }

std::string tempDir() {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
  std::wstring dir(buf, n);
  if (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
  return win::narrow(dir);
}

std::string executablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return win::narrow(std::wstring_view(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

std::string hostName() {
  wchar_t buf[256];
  DWORD n = 256;
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buf, &n)) return {};
  return win::narrow(std::wstring_view(buf, n));
}

bool isElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool ok =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
  CloseHandle(token);
  return ok && elevation.TokenIsElevated != 0;
}

void nameThisThread(const std::string& name) {
  // Windows 10 1607 and later; the name shows in debuggers and crash dumps.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (auto set = win::systemFunction<SetDescription>(L"kernel32.dll", "SetThreadDescription"))
    set(GetCurrentThread(), win::widen(name).c_str());
}

}  // namespace platform
