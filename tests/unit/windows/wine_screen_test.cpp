// Capture, pointer and input block against the desktop Wine shows (an X display).
#include "platform/capture.hpp"
#include "platform/input.hpp"
#include "platform/input_block.hpp"
#include "platform/platform.hpp"
#include "platform/block_notice_text.hpp"
#include "platform/windows/block_notice.hpp"
#include "platform/windows/wide_text.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

class Screen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::init(); }
  void SetUp() override {
    // Wine without an X display has a desktop of no pixels.
    const char* display = std::getenv("DISPLAY");
    if (underWine() && !(display && *display)) GTEST_SKIP() << "Wine without an X display";
  }
  static bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  }
};

// A window of one known colour, on top of everything.
HWND colouredWindow(int x, int y, int w, int h, COLORREF colour) {
  static const wchar_t* cls = L"BrevantoTestColour";
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = CreateSolidBrush(colour);
  wc.lpszClassName = cls;
  RegisterClassW(&wc);
  HWND win = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls, L"", WS_POPUP | WS_VISIBLE, x,
                             y, w, h, nullptr, nullptr, wc.hInstance, nullptr);
  UpdateWindow(win);
  return win;
}

void pumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST_F(Screen, CapturesWhatIsShown) {
  auto capturer = platform::createCapturer();
  platform::Capture cap;
  ASSERT_TRUE(capturer->captureDisplay(0, cap).ok());
  EXPECT_GE(cap.displays, 1);
  EXPECT_EQ(cap.frame.width, cap.rect.width());
  EXPECT_EQ(cap.frame.height, cap.rect.height());
  EXPECT_GE(cap.frame.stride, static_cast<std::size_t>(cap.frame.width) * 4);

  HWND red = colouredWindow(cap.rect.left + 20, cap.rect.top + 30, 64, 48, RGB(250, 10, 20));
  const std::uint8_t* previous = cap.frame.pixels;
  // The window is drawn by the display server some time after it was made: captured again until
  // it shows, for a few seconds at most.
  bool seen = false;
  for (int attempt = 0; attempt < 100 && !seen; ++attempt) {
    pumpMessages();
    ASSERT_TRUE(capturer->captureDisplay(99, cap).ok());  // out of range: the first display
    const std::uint8_t* px = cap.frame.row(30 + 20) + (20 + 30) * 4;
    seen = px[0] == 20 && px[1] == 10 && px[2] == 250;
    if (!seen) Sleep(50);
  }
  EXPECT_TRUE(seen);
  EXPECT_NE(cap.frame.pixels, previous);  // two buffers, taken in turn
  DestroyWindow(red);
}

TEST_F(Screen, PointerLandsWhereAsked) {
  auto capturer = platform::createCapturer();
  platform::Capture cap;
  ASSERT_TRUE(capturer->captureDisplay(0, cap).ok());
  const struct {
    double x, y;
  } points[] = {{0, 0}, {1, 1}, {0.25, 0.75}};
  for (const auto& p : points) {
    platform::doInputMouseMove(cap.rect, p.x, p.y);
    const LONG wantX = cap.rect.left + static_cast<LONG>((cap.rect.width() - 1) * p.x);
    const LONG wantY = cap.rect.top + static_cast<LONG>((cap.rect.height() - 1) * p.y);
    POINT at{-1, -1};
    for (int attempt = 0; attempt < 100; ++attempt) {
      GetCursorPos(&at);
      if (std::abs(at.x - wantX) <= 1 && std::abs(at.y - wantY) <= 1) break;
      Sleep(20);
    }
    EXPECT_NEAR(at.x, wantX, 1) << p.x;
    EXPECT_NEAR(at.y, wantY, 1) << p.y;
  }
}

// Releasing always succeeds, also when nothing was blocked. Where Windows refuses the block (Wine
// always does; Windows without administrator rights) the failure carries the system's text.
TEST(InputBlock, ReleaseAlwaysSucceedsAndRefusalSaysWhy) {
  EXPECT_TRUE(platform::blockInput(false).ok());
  auto blocked = platform::blockInput(true);
  if (!blocked.ok()) {
    EXPECT_FALSE(blocked.error().empty());
  }
  EXPECT_TRUE(platform::blockInput(false).ok());
}

// The notice's windows of this process that are shown.
std::vector<HWND> noticeWindows() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND w, LPARAM list) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (std::wstring(cls) == platform::win::blockNoticeClass && IsWindowVisible(w))
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// One window per monitor, at its top and inside it, above ordinary windows, titled with the
// notice and painted in its colour; none once the notice is gone.
TEST_F(Screen, BlockNoticeStaysAboveEveryWindowOnEachMonitorUntilItGoes) {
  std::vector<RECT> monitors;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR, HDC, LPRECT r, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<RECT>*>(list)->push_back(*r);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors));
  ASSERT_FALSE(monitors.empty());
  {
    platform::win::BlockNotice notice;
    const auto windows = noticeWindows();
    ASSERT_EQ(windows.size(), monitors.size());
    for (HWND w : windows) {
      EXPECT_TRUE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
      wchar_t title[128] = {};
      GetWindowTextW(w, title, 128);
      EXPECT_EQ(std::wstring(title), platform::win::widen(platform::blockNoticeText));
      RECT r;
      GetWindowRect(w, &r);
      bool inside = false;
      for (const RECT& m : monitors)
        inside = inside || (r.left >= m.left && r.right <= m.right && r.top >= m.top &&
                            r.top < m.top + 100 && r.bottom <= m.bottom);
      EXPECT_TRUE(inside) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
      // The painting reaches the screen a little after the window shows.
      HDC screen = GetDC(nullptr);
      const COLORREF amber = RGB(0xf5, 0xb8, 0x3d);
      COLORREF seen = 0;
      for (int i = 0; i < 100 && (seen = GetPixel(screen, r.left + 3, r.top + 3)) != amber; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ReleaseDC(nullptr, screen);
      EXPECT_EQ(seen, amber);
    }
  }
  EXPECT_TRUE(noticeWindows().empty());
}

// Moves the X pointer through xdotool, a Linux program that Wine starts: XTest input, which Wine
// takes for the X server's own device, not a program's. Wine tells no exit code of a Linux
// program: the pointer shows whether it worked.
constexpr const wchar_t* xdotool = L"Z:\\usr\\bin\\xdotool";

void movePointerFromTheDevice(int x, int y) {
  std::wstring command =
      std::wstring(xdotool) + L" mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return;
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

bool pointerAt(LONG x, LONG y) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    POINT at{-1, -1};
    GetCursorPos(&at);
    if (at.x == x && at.y == y) return true;
    Sleep(20);
  }
  return false;
}

// Wine, unlike Windows, tells a window that appears under the X pointer as pointer input from the
// device: the notice's tests keep the pointer off where it shows.
void pointerOffTheNotice() {
  const LONG y = GetSystemMetrics(SM_CYSCREEN) - 1;
  SetCursorPos(0, y);
  ASSERT_TRUE(pointerAt(0, y));
}

// Windows ends BlockInput by itself on Ctrl+Alt+Del; the notice's hooks tell it from the first
// input of a device. A program's input (the technician's, through SendInput) passes them and
// leaves the notice; the device's closes it, and then the end is told, once.
TEST_F(Screen, BlockNoticeGoesAtTheFirstInputFromADeviceNotAProgram) {
  if (GetFileAttributesW(xdotool) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no xdotool";
  std::atomic<int> told{0};
  std::promise<void> ended;
  auto endedSeen = ended.get_future();
  pointerOffTheNotice();
  {
    platform::win::BlockNotice notice([&] {
      if (told++ == 0) ended.set_value();
    });
    ASSERT_FALSE(noticeWindows().empty());

    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(width, 40);
    // A key, then a move: the hooks have each before the next goes on.
    INPUT in[3] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_SHIFT;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    in[2].type = INPUT_MOUSE;
    in[2].mi.dx = 65535 * 20 / (width - 1);
    in[2].mi.dy = 65535 * 30 / (height - 1);
    in[2].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ASSERT_EQ(SendInput(3, in, sizeof(INPUT)), 3u);
    // The hooks had the move before the pointer went there.
    ASSERT_TRUE(pointerAt(20, 30));
    EXPECT_FALSE(notice.ended());
    EXPECT_FALSE(noticeWindows().empty());
    EXPECT_EQ(told.load(), 0);

    // Over the notice: Wine hears of X pointer motion over its own windows only, on the thread
    // that owns them.
    RECT r;
    GetWindowRect(noticeWindows().front(), &r);
    const LONG x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    movePointerFromTheDevice(x, y);
    ASSERT_TRUE(pointerAt(x, y));
    ASSERT_EQ(endedSeen.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(notice.ended());
    EXPECT_TRUE(noticeWindows().empty());
  }
  EXPECT_EQ(told.load(), 1);
}

// The technician's release: the notice goes and no end is told.
TEST_F(Screen, BlockNoticeReleasedTellsNoEnd) {
  pointerOffTheNotice();
  std::atomic<int> told{0};
  {
    platform::win::BlockNotice notice([&] { ++told; });
    ASSERT_FALSE(noticeWindows().empty());
  }
  EXPECT_TRUE(noticeWindows().empty());
  EXPECT_EQ(told.load(), 0);
}

}  // namespace
