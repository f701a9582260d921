#include "platform/windows/clipboard_owner.hpp"

#include <future>
#include <thread>

namespace platform::win {

namespace {

// The tray's loop runs only once start-up is done, and never in the program's helpers and tests:
// the owner has its own, which lives as long as the process.
HWND startOwner() {
  std::promise<HWND> made;
  auto window = made.get_future();
  std::thread([&made] {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"BrevantoRemoteClipboard";
    RegisterClassW(&cls);
    HWND w = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             cls.hInstance, nullptr);
    made.set_value(w);
    if (!w) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }).detach();
  return window.get();
}

}  // namespace

HWND clipboardOwner() {
  static const HWND owner = startOwner();
  return owner;
}

}  // namespace platform::win
