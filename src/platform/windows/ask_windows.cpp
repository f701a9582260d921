// The native yes/no question. MessageBoxTimeoutW closes the box by itself, but not on every system
// (Wine ignores the time), so the box's own thread also ends it after the same 50 s through a timer
// that the box's message loop runs.
#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

// Exported by user32 since Windows XP but declared in no header.
extern "C" int WINAPI MessageBoxTimeoutW(HWND, LPCWSTR, LPCWSTR, UINT, WORD, DWORD);

namespace platform {

namespace {

constexpr DWORD limitMs = 50000;
constexpr int timedOut = 32000;  // what MessageBoxTimeoutW returns when its time ran out

thread_local DWORD boxThread = 0;

BOOL CALLBACK endBox(HWND w, LPARAM) {
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  if (std::wstring_view(cls) == L"#32770") EndDialog(w, timedOut);  // the message box's class
  return TRUE;
}

void CALLBACK timeUp(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(boxThread, endBox, 0);
}

}  // namespace

Answer nativeAsk(const std::string& title, const std::string& text) {
  boxThread = GetCurrentThreadId();
  const UINT_PTR timer = SetTimer(nullptr, 0, limitMs, timeUp);
  // "Não" is the default button; the box stays above other windows and takes the foreground.
  const int r = MessageBoxTimeoutW(
      nullptr, win::widen(text).c_str(), win::widen(title).c_str(),
      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST | MB_SETFOREGROUND, 0, limitMs);
  if (timer) KillTimer(nullptr, timer);
  if (r == IDYES) return {true, true};
  if (r == IDNO) return {true, false};
  return {};
}

}  // namespace platform
