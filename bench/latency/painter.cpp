// The X client of the latency benchmark: a window over the whole screen that repaints one square
// (the probe) the moment a button or key press reaches it, and says so on stdout:
//   ev <n> <press received, µs> <repaint done, µs> <r> <g> <b>
// wall-clock microseconds, the repaint counted as done when the X server has processed it. With
// --busy it also moves a textured box across the top of the screen 30 times a second, the way
// a video or an animation keeps part of a screen changing.
// Usage: latency-painter <probe x> <probe y> <probe size> [--busy]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

long long wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The probe's colours in turn: far apart, so a JPEG of one is never taken for another.
constexpr unsigned long probeColours[] = {0xE53935, 0x43A047, 0x1E88E5, 0xFDD835};
constexpr unsigned long background = 0x303840;
constexpr int boxW = 320, boxH = 200;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <probe x> <probe y> <probe size> [--busy]\n", argv[0]);
    return 2;
  }
  const int px = std::atoi(argv[1]), py = std::atoi(argv[2]), ps = std::atoi(argv[3]);
  const bool busy = argc > 4 && std::strcmp(argv[4], "--busy") == 0;

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "painter: no display\n");
    return 1;
  }
  const int scr = DefaultScreen(d);
  const int sw = DisplayWidth(d, scr), sh = DisplayHeight(d, scr);
  Window root = RootWindow(d, scr);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = background;
  attrs.override_redirect = True;
  attrs.event_mask = ButtonPressMask | KeyPressMask | ExposureMask | StructureNotifyMask;
  Window win = XCreateWindow(d, root, 0, 0, sw, sh, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWOverrideRedirect | CWEventMask, &attrs);
  GC gc = XCreateGC(d, win, 0, nullptr);
  XMapRaised(d, win);
  for (XEvent ev;;) {
    XNextEvent(d, &ev);
    if (ev.type == MapNotify) break;
  }
  XSetInputFocus(d, win, RevertToParent, CurrentTime);

  // The box: gradients and fine stripes, so its tiles cost what a picture's tiles cost.
  std::vector<char> pixels(static_cast<std::size_t>(boxW) * boxH * 4);
  for (int y = 0; y < boxH; ++y)
    for (int x = 0; x < boxW; ++x) {
      unsigned char* p = reinterpret_cast<unsigned char*>(&pixels[(y * boxW + x) * 4]);
      p[0] = static_cast<unsigned char>(x * 255 / boxW);
      p[1] = static_cast<unsigned char>(y * 255 / boxH);
      p[2] = static_cast<unsigned char>((x / 3 + y / 3) % 2 ? 220 : 40);
      p[3] = 0;
    }
  XImage* box = XCreateImage(d, DefaultVisual(d, scr), DefaultDepth(d, scr), ZPixmap, 0,
                             pixels.data(), boxW, boxH, 32, boxW * 4);

  unsigned n = 0;
  XSetForeground(d, gc, probeColours[0]);
  XFillRectangle(d, win, gc, px, py, ps, ps);
  XSync(d, False);
  std::printf("ready\n");
  std::fflush(stdout);

  const int fd = ConnectionNumber(d);
  int boxX = 0, step = 12;
  auto nextFrame = std::chrono::steady_clock::now();
  for (;;) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type != ButtonPress && ev.type != KeyPress) continue;
      const long long received = wallMicros();
      const unsigned long c = probeColours[++n % 4];
      XSetForeground(d, gc, c);
      XFillRectangle(d, win, gc, px, py, ps, ps);
      XSync(d, False);
      std::printf("ev %u %lld %lld %lu %lu %lu\n", n, received, wallMicros(), c >> 16,
                  c >> 8 & 0xFF, c & 0xFF);
      std::fflush(stdout);
    }
    if (busy && std::chrono::steady_clock::now() >= nextFrame) {
      nextFrame += std::chrono::milliseconds(33);
      XSetForeground(d, gc, background);
      XFillRectangle(d, win, gc, boxX, 30, boxW, boxH);
      boxX += step;
      if (boxX < 0 || boxX + boxW > sw) step = -step, boxX += 2 * step;
      XPutImage(d, win, gc, box, 0, 0, boxX, 30, boxW, boxH);
      XFlush(d);
    }
    fd_set in;
    FD_ZERO(&in);
    FD_SET(fd, &in);
    timeval wait{0, busy ? 5000 : 500000};
    select(fd + 1, &in, nullptr, nullptr, &wait);
  }
}
