// Keyboard capture through a low-level keyboard hook (WH_KEYBOARD_LL). Windows calls the hook on
// the thread that installed it, from that thread's message loop, before any window sees the key;
// returning non-zero swallows it. The hook decides (key_hook_rules.hpp) and hands a taken key to
// the delivery thread through a queue that never waits, so the desktop's typing is never held up
// by the program.
#include "platform/key_capture.hpp"
#include "platform/platform.hpp"
#include "platform/windows/key_hook_rules.hpp"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr std::size_t queueRoom = 64;

std::atomic<bool> captureOn{false};

// Taken keys on their way from the hook to `taken`; a full queue drops the key (it is still
// swallowed).
std::mutex queueMu;
std::condition_variable queueCv;
std::deque<KeyEvent> queue;

win::HookRules rules;  // the hook thread's own

// The hook's thread, for the message that puts the hook in again; 0 until it runs. `rehooked`
// counts the times it did.
std::atomic<DWORD> hookThread{0};
constexpr UINT rehookMessage = WM_APP + 1;
std::mutex rehookMu;
std::condition_variable rehookCv;
unsigned rehooked = 0;

bool appInFront() {
  HWND w = GetForegroundWindow();
  if (!w) return false;
  wchar_t title[200] = {};
  // Not GetWindowTextW: for a window of this process (the message box, the tray) that sends a
  // message to the window's thread and waits, inside the hook, and a hook that takes longer than
  // LowLevelHooksTimeout is removed by Windows without a word. This reads the stored title.
  InternalGetWindowText(w, title, 200);
  return std::wstring_view(title).find(L"Acesso Remoto") != std::wstring_view::npos;
}

bool ctrlHeld() { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }

LRESULT CALLBACK keyHook(int code, WPARAM message, LPARAM record) {
  if (code == HC_ACTION) {
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(record);
    const bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (auto taken = rules.decide(static_cast<int>(k->vkCode), k->flags, press, captureOn.load(),
                                  appInFront, ctrlHeld)) {
      {
        std::lock_guard lock(queueMu);
        if (queue.size() < queueRoom) queue.push_back(*taken);
      }
      queueCv.notify_one();
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, message, record);
}

void start(std::function<void(const KeyEvent&)> taken, std::function<void(const std::string&)> note) {
  std::thread([taken = std::move(taken)] {
    nameThisThread("teclas");
    for (;;) {
      KeyEvent e;
      {
        std::unique_lock lock(queueMu);
        queueCv.wait(lock, [] { return !queue.empty(); });
        e = queue.front();
        queue.pop_front();
      }
      taken(e);
    }
  }).detach();
  auto installed = std::make_shared<std::promise<void>>();
  std::thread([note = std::move(note), installed] {
    nameThisThread("gancho teclado");
    // The message queue exists before anyone may post to it.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyHook, GetModuleHandleW(nullptr), 0);
    hookThread = GetCurrentThreadId();
    installed->set_value();
    if (!hook) {
      if (note) note("gancho do teclado indisponível: " + std::to_string(GetLastError()));
      return;
    }
    // The hook works as long as this thread takes messages.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == rehookMessage) {
        // Windows may have removed the hook silently (a call that once took too long): each
        // switch-on puts it in afresh.
        UnhookWindowsHookEx(hook);
        hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyHook, GetModuleHandleW(nullptr), 0);
        {
          std::lock_guard lock(rehookMu);
          ++rehooked;
        }
        rehookCv.notify_all();
        if (!hook) {
          if (note) note("gancho do teclado indisponível: " + std::to_string(GetLastError()));
          return;
        }
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }).detach();
  // The first switch returns with the hook in place, as every later one returns with its flag set.
  installed->get_future().wait_for(std::chrono::seconds(1));
}

}  // namespace

void captureSystemKeys(bool on, std::function<void(const KeyEvent&)> taken,
                       std::function<void(const std::string&)> note) {
  static std::once_flag started;
  const bool wasOn = captureOn.exchange(on);
  if (!on) return;
  bool first = false;
  std::call_once(started, [&] {
    first = true;
    start(std::move(taken), std::move(note));
  });
  if (first || wasOn) return;
  const DWORD thread = hookThread.load();
  std::unique_lock lock(rehookMu);
  const unsigned before = rehooked;
  if (thread && PostThreadMessageW(thread, rehookMessage, 0, 0))
    rehookCv.wait_for(lock, std::chrono::seconds(1), [before] { return rehooked != before; });
}

}  // namespace platform
