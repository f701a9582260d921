// The scripted part of the comparison's screen activity that is not a terminal: the root window's
// picture, changed whole every 10 seconds (a photo-like picture, a gradient, another photo, …), and
// a 480×320 window of photo content moving across the lower half at 30 frames a second. The X
// server repaints what the moving window uncovers from the root's background by itself, as it
// would for a desktop's wallpaper. Prints "ready" once the first picture is up; runs until killed.
//
// No photograph ships with the system, so the "photos" are noise with roughly the 1/f spectrum of
// natural images, which is what a JPEG encoder's work and output depend on.
// Usage: vnc-scene
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

// A BGRX picture of w × h: octaves of smoothly interpolated noise, each half the size of the one
// before and 0.65 of its weight (a little more fine detail than exact 1/f, as edges in a photo
// give), per colour channel.
std::vector<std::uint8_t> photo(int w, int h, unsigned seed) {
  std::vector<float> acc(static_cast<std::size_t>(w) * h * 3, 0.f);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  float weight = 1.f;
  for (int cell = 512; cell >= 2; cell /= 2, weight *= 0.65f) {
    const int gw = w / cell + 2, gh = h / cell + 2;
    std::vector<float> grid(static_cast<std::size_t>(gw) * gh * 3);
    for (auto& g : grid) g = u(rng);
    for (int y = 0; y < h; ++y) {
      const int gy = y / cell;
      const float fy = static_cast<float>(y % cell) / cell, sy = fy * fy * (3 - 2 * fy);
      for (int x = 0; x < w; ++x) {
        const int gx = x / cell;
        const float fx = static_cast<float>(x % cell) / cell, sx = fx * fx * (3 - 2 * fx);
        for (int c = 0; c < 3; ++c) {
          auto at = [&](int i, int j) {
            return grid[(static_cast<std::size_t>(j) * gw + i) * 3 + c];
          };
          const float top = at(gx, gy) + (at(gx + 1, gy) - at(gx, gy)) * sx;
          const float bottom = at(gx, gy + 1) + (at(gx + 1, gy + 1) - at(gx, gy + 1)) * sx;
          acc[(static_cast<std::size_t>(y) * w + x) * 3 + c] +=
              weight * (top + (bottom - top) * sy);
        }
      }
    }
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
    for (int c = 0; c < 3; ++c)
      out[i * 4 + c] =
          static_cast<std::uint8_t>(std::clamp(128.f + 90.f * acc[i * 3 + c], 0.f, 255.f));
  return out;
}

std::vector<std::uint8_t> gradient(int w, int h, int turn) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(255 * x / w);
      p[1] = static_cast<std::uint8_t>((255 * y / h + 80 * turn) % 256);
      p[2] = static_cast<std::uint8_t>(255 - 255 * (x + y) / (w + h));
    }
  return out;
}

Pixmap pixmapOf(Display* d, std::vector<std::uint8_t>& bgrx, int w, int h) {
  const int scr = DefaultScreen(d);
  Pixmap pm = XCreatePixmap(d, RootWindow(d, scr), w, h, DefaultDepth(d, scr));
  XImage* img = XCreateImage(d, DefaultVisual(d, scr), DefaultDepth(d, scr), ZPixmap, 0,
                             reinterpret_cast<char*>(bgrx.data()), w, h, 32, w * 4);
  XPutImage(d, pm, DefaultGC(d, scr), img, 0, 0, 0, 0, w, h);
  img->data = nullptr;
  XDestroyImage(img);
  return pm;
}

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "scene: no display\n");
    return 1;
  }
  const int scr = DefaultScreen(d);
  const int w = DisplayWidth(d, scr), h = DisplayHeight(d, scr);
  const Window root = RootWindow(d, scr);

  std::vector<Pixmap> pictures;
  for (int i = 0; i < 4; ++i) {
    auto px = i % 2 ? gradient(w, h, i) : photo(w, h, 11 + i);
    pictures.push_back(pixmapOf(d, px, w, h));
  }
  constexpr int winW = 480, winH = 320;
  auto inner = photo(winW, winH, 99);
  XSetWindowAttributes attrs{};
  attrs.background_pixmap = pixmapOf(d, inner, winW, winH);
  attrs.override_redirect = True;
  const int band = h / 2 + 60;
  Window win = XCreateWindow(d, root, 0, band, winW, winH, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixmap | CWOverrideRedirect, &attrs);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  int shown = -1;
  int x = 0, step = 8;
  XMapWindow(d, win);
  for (auto tick = start;; tick += std::chrono::milliseconds(33)) {
    const int picture = static_cast<int>((tick - start) / std::chrono::seconds(10)) % 4;
    if (picture != shown) {
      shown = picture;
      XSetWindowBackgroundPixmap(d, root, pictures[picture]);
      XClearWindow(d, root);
    }
    x += step;
    if (x < 0 || x + winW > w) step = -step, x += 2 * step;
    XMoveWindow(d, win, x, band);
    XSync(d, False);
    if (tick == start) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
    std::this_thread::sleep_until(tick + std::chrono::milliseconds(33));
  }
}
