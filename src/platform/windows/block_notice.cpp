#include "platform/windows/block_notice.hpp"

#include "platform/block_notice_text.hpp"
#include "platform/windows/block_end_hooks.hpp"
#include "platform/windows/system_function.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::win {

namespace {

// The warning colour of the program's own banner, as the Linux notice has it.
constexpr COLORREF amber = RGB(0xf5, 0xb8, 0x3d);
constexpr COLORREF ink = RGB(0x1a, 0x1a, 0x1a);
constexpr int marginX = 24, marginY = 14, fromTop = 24;  // at 96 dpi
constexpr int pointSize = 15;
constexpr int lineChars = 48;              // the text wraps beyond about this many characters
constexpr UINT endedMessage = WM_APP + 1;  // posted to the thread by its hooks

// One monitor's window and what it draws with.
struct Window {
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  int dpi = 96;
};

const std::wstring& text() {
  static const std::wstring t = widen(blockNoticeText);
  return t;
}

int scaled(int v, int dpi) { return MulDiv(v, dpi, 96); }

LRESULT CALLBACK noticeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH brush = CreateSolidBrush(amber);
      FillRect(dc, &r, brush);
      DeleteObject(brush);
      if (auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        HGDIOBJ old = SelectObject(dc, w->font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ink);
        InflateRect(&r, -scaled(marginX, w->dpi), -scaled(marginY, w->dpi));
        DrawTextW(dc, text().c_str(), -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    // A click on the notice neither activates it nor takes the focus from the user's window.
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

int monitorDpi(HMONITOR monitor) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpi = systemFunction<GetDpi>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 96, y = 96;
  if (getDpi && getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && y > 0)
    return static_cast<int>(y);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// Top centre of the monitor, as large as the wrapped text and its margins.
void showOn(HMONITOR monitor, const RECT& area, Window& w) {
  w.dpi = monitorDpi(monitor);
  w.font = CreateFontW(-MulDiv(pointSize, w.dpi, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, w.font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int mx = scaled(marginX, w.dpi), my = scaled(marginY, w.dpi);
  const int areaWidth = static_cast<int>(area.right - area.left);
  // At most lineChars wide, and a margin's width clear of the monitor's edges.
  const int most = std::min(static_cast<int>(tm.tmAveCharWidth) * lineChars, areaWidth - 4 * mx);
  RECT fit{0, 0, std::max(1, most), 0};
  DrawTextW(dc, text().c_str(), -1, &fit, DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const int width = fit.right + 2 * mx, height = fit.bottom + 2 * my;
  // Topmost and a tool window: above ordinary windows, and not on the taskbar or in Alt+Tab.
  w.hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, blockNoticeClass,
                           text().c_str(), WS_POPUP, area.left + (areaWidth - width) / 2,
                           area.top + scaled(fromTop, w.dpi), width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (!w.hwnd) return;
  SetWindowLongPtrW(w.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w));
  ShowWindow(w.hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(w.hwnd);
}

std::vector<std::unique_ptr<Window>> showAll() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = noticeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = blockNoticeClass;
  RegisterClassExW(&wc);  // fails harmlessly once the class exists

  struct Monitor {
    HMONITOR handle;
    RECT area;
  };
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT r, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<Monitor>*>(list)->push_back({m, *r});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors));
  std::vector<std::unique_ptr<Window>> windows;
  for (const auto& m : monitors) {
    auto w = std::make_unique<Window>();
    showOn(m.handle, m.area, *w);
    windows.push_back(std::move(w));
  }
  return windows;
}

}  // namespace

BlockNotice::BlockNotice(std::function<void()> ended) {
  std::promise<unsigned long> started;
  auto id = started.get_future();
  thread_ = std::thread([this, started = std::move(started), ended = std::move(ended)]() mutable {
    MSG msg;
    // The thread's message queue exists before its id is handed out, so a quit posted at once
    // is not lost.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    auto windows = showAll();
    const auto close = [&windows] {
      for (auto& w : windows) {
        if (w->hwnd) DestroyWindow(w->hwnd);
        if (w->font) DeleteObject(w->font);
      }
      windows.clear();
    };
    std::optional<BlockEndHooks> hooks(std::in_place, ended_, endedMessage);
    started.set_value(GetCurrentThreadId());
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.hwnd == nullptr && msg.message == endedMessage) {
        // The hooks go first: every event of the desktop waits on them, and `ended` may take
        // its time.
        hooks.reset();
        close();
        if (ended) ended();
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    hooks.reset();
    close();
  });
  threadId_ = id.get();
}

BlockNotice::~BlockNotice() {
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  thread_.join();
}

}  // namespace platform::win
