// The notification-area icon: Shell_NotifyIconW on a hidden window of the loop's thread, whose
// messages bring the icon's clicks; the menu opens on either button.
#include "platform/desktop.hpp"
#include "platform/windows/stop_requests.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>
#include <shellapi.h>

#include <mutex>

namespace platform {

namespace {

constexpr UINT iconMessage = WM_APP + 1;
constexpr UINT iconId = 1;

std::mutex mu;
HWND window = nullptr;  // under mu
bool ended = false;     // under mu

// The loop thread's own.
UINT taskbarCreated = 0;
NOTIFYICONDATAW icon{};
std::vector<std::wstring> entries;
std::function<void(int)> onClick;

void showMenu(HWND w) {
  HMENU menu = CreatePopupMenu();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].empty())
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(menu, MF_STRING, i + 1, entries[i].c_str());
  POINT at;
  GetCursorPos(&at);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(w);
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x,
                                    at.y, 0, w, nullptr);
  PostMessageW(w, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (chosen > 0) onClick(chosen - 1);
}

LRESULT CALLBACK trayWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == iconMessage) {
    if (lp == WM_LBUTTONUP || lp == WM_RBUTTONUP || lp == WM_CONTEXTMENU) showMenu(w);
    return 0;
  }
  // Explorer started again: the notification area is new and empty.
  if (msg == taskbarCreated && taskbarCreated) {
    Shell_NotifyIconW(NIM_ADD, &icon);
    return 0;
  }
  switch (msg) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wp) win::requestStop();
      return 0;
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      Shell_NotifyIconW(NIM_DELETE, &icon);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

void runTrayLoop(const std::string& iconFile, const std::string& tooltip,
                 const std::vector<std::string>& items, std::function<void(int)> clicked) {
  onClick = std::move(clicked);
  for (const auto& item : items) entries.push_back(win::widen(item));
  taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  WNDCLASSW cls{};
  cls.lpfnWndProc = trayWindow;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"BrevantoRemoteTray";
  RegisterClassW(&cls);
  HWND w = CreateWindowExW(0, cls.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                           cls.hInstance, nullptr);
  // An elevated program does not get messages from Explorer, which runs at a lower integrity level,
  // unless it lets them in: without TaskbarCreated its icon stays gone after Explorer restarts.
  if (w) ChangeWindowMessageFilterEx(w, taskbarCreated, MSGFLT_ALLOW, nullptr);
  {
    std::lock_guard lock(mu);
    if (ended || !w) {
      if (w) DestroyWindow(w);
      return;
    }
    window = w;
  }
  icon.cbSize = sizeof icon;
  icon.hWnd = w;
  icon.uID = iconId;
  icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  icon.uCallbackMessage = iconMessage;
  icon.hIcon = static_cast<HICON>(LoadImageW(nullptr, win::widen(iconFile).c_str(), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_LOADFROMFILE));
  if (!icon.hIcon) icon.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wcsncpy(icon.szTip, win::widen(tooltip).c_str(), sizeof icon.szTip / sizeof(wchar_t) - 1);
  // Without a notification area the loop still runs, until endTrayLoop.
  Shell_NotifyIconW(NIM_ADD, &icon);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  std::lock_guard lock(mu);
  window = nullptr;
}

void endTrayLoop() {
  std::lock_guard lock(mu);
  if (ended) return;
  ended = true;
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace platform
