#include "platform/windows/screen_copy.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

namespace platform::win {

namespace {

class GdiCopy final : public ScreenCopy {
 public:
  ~GdiCopy() override { release(); }

  Result<> copy(Rect display, std::vector<std::uint8_t>& into) override {
    const int w = display.width(), h = display.height();
    if (!screen_ || w != w_ || h != h_) {
      release();
      screen_ = GetDC(nullptr);
      mem_ = CreateCompatibleDC(screen_);
      bitmap_ = CreateCompatibleBitmap(screen_, w, h);
      if (!screen_ || !mem_ || !bitmap_) {
        release();
        return Failure{"captura: sem memória"};
      }
      SelectObject(mem_, bitmap_);
      w_ = w;
      h_ = h;
    }
    // No CAPTUREBLT: on Windows 10 the desktop is always composed, and the screen's image already
    // holds layered (translucent) windows; the flag would only make Windows hide and show the
    // pointer around every copy, so that it flickers on the user's screen each round.
    if (!BitBlt(mem_, 0, 0, w, h, screen_, display.left, display.top, SRCCOPY)) {
      const DWORD err = GetLastError();
      release();  // the desktop may have switched (a lock screen): a new screen DC next time
      return Failure{"captura: " + errorText(err)};
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    into.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (GetDIBits(mem_, bitmap_, 0, static_cast<UINT>(h), into.data(), &bi, DIB_RGB_COLORS) != h)
      return Failure{"captura: os pixels não puderam ser lidos"};
    return {};
  }

 private:
  void release() {
    if (bitmap_) DeleteObject(bitmap_);
    if (mem_) DeleteDC(mem_);
    if (screen_) ReleaseDC(nullptr, screen_);
    bitmap_ = nullptr;
    mem_ = nullptr;
    screen_ = nullptr;
    w_ = h_ = 0;
  }

  HDC screen_ = nullptr;
  HDC mem_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  int w_ = 0, h_ = 0;
};

}  // namespace

std::unique_ptr<ScreenCopy> createGdiCopy() { return std::make_unique<GdiCopy>(); }

}  // namespace platform::win
