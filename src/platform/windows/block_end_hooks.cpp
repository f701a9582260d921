#include "platform/windows/block_end_hooks.hpp"

#include <windows.h>

#include <optional>

namespace platform::win {

static_assert(keyEventInjected == LLKHF_INJECTED && mouseEventInjected == LLMHF_INJECTED);

namespace {

// What the hooks of this thread (one set per thread) look at: Windows calls the hook procedures
// with no context of their own.
struct Watch {
  std::atomic<bool>* ended;
  UINT message;
  BlockEnd end;
};
thread_local std::optional<Watch> watch;

void seen(HookedDevice device, DWORD flags) {
  if (!watch || !watch->end.endedBy(device, flags)) return;
  watch->ended->store(true);
  PostThreadMessageW(GetCurrentThreadId(), watch->message, 0, 0);
}

LRESULT CALLBACK keyboardHook(int code, WPARAM message, LPARAM record) {
  if (code == HC_ACTION)
    seen(HookedDevice::keyboard, reinterpret_cast<const KBDLLHOOKSTRUCT*>(record)->flags);
  return CallNextHookEx(nullptr, code, message, record);
}

LRESULT CALLBACK mouseHook(int code, WPARAM message, LPARAM record) {
  if (code == HC_ACTION)
    seen(HookedDevice::mouse, reinterpret_cast<const MSLLHOOKSTRUCT*>(record)->flags);
  return CallNextHookEx(nullptr, code, message, record);
}

}  // namespace

BlockEndHooks::BlockEndHooks(std::atomic<bool>& ended, unsigned message) {
  watch.emplace(Watch{&ended, message, {}});
  HINSTANCE self = GetModuleHandleW(nullptr);
  keyboard_ = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHook, self, 0);
  mouse_ = SetWindowsHookExW(WH_MOUSE_LL, mouseHook, self, 0);
}

BlockEndHooks::~BlockEndHooks() {
  if (keyboard_) UnhookWindowsHookEx(static_cast<HHOOK>(keyboard_));
  if (mouse_) UnhookWindowsHookEx(static_cast<HHOOK>(mouse_));
  watch.reset();
}

}  // namespace platform::win
