#include "platform/capture.hpp"
#include "platform/linux/x11_backend.hpp"
#include "platform/linux/monitors_x11.hpp"
#include "platform/linux/screen_buffer.hpp"
#include "platform/linux/x11_display.hpp"

#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/XShm.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace platform {

namespace {

class X11Capturer final : public Capturer {
 public:
  // The buffers are declared after the connection, so they detach from it before it closes.
  X11Capturer() { wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~X11Capturer() override {
    if (dpy_ && damage_) XDamageDestroy(dpy_.get(), damage_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

  Result<> captureDisplay(std::int32_t index, Capture& out) override {
    if (!dpy_ && !connect()) return Failure{"sem monitor"};
    drainEvents();
    const std::vector<Rect> monitors = x11::listMonitors(dpy_.get(), root_, randrMonitors_);
    if (monitors.empty()) return Failure{"sem monitor"};
    if (index < 0 || static_cast<std::size_t>(index) >= monitors.size()) index = 0;
    const Rect rect = monitors[index];

    // Cleared before the copy: drawing that lands during it raises a fresh notification.
    dirty_ = false;
    x11::ScreenBuffer& into = bufs_[latest_ == 0 ? 1 : 0];
    if (auto grabbed = into.grab(root_, rect); !grabbed.ok()) {
      dirty_ = true;
      return grabbed;
    }
    latest_ = latest_ == 0 ? 1 : 0;
    monitors_ = monitors;
    out.frame = into.frame();
    out.rect = rect;
    out.displays = static_cast<std::int32_t>(monitors.size());
    return {};
  }

  std::optional<Point> pointer() override {
    if (!dpy_) return std::nullopt;
    Window root, child;
    int x, y, wx, wy;
    unsigned mask;
    if (!XQueryPointer(dpy_.get(), root_, &root, &child, &x, &y, &wx, &wy, &mask)) return std::nullopt;
    return Point{x, y};
  }

  bool changed() override {
    if (!dpy_ || !damage_) return true;
    drainEvents();
    // Monitors defined on the fly (xrandr --setmonitor) change the layout without any event, so
    // the list is compared now and then: once a second costs one round trip per 12 rounds.
    const auto now = std::chrono::steady_clock::now();
    if (!dirty_ && now >= nextLayoutCheck_) {
      nextLayoutCheck_ = now + std::chrono::seconds(1);
      dirty_ = x11::listMonitors(dpy_.get(), root_, randrMonitors_) != monitors_;
    }
    return dirty_;
  }

  bool waitChanged(std::chrono::steady_clock::time_point deadline) override {
    using std::chrono::steady_clock;
    for (;;) {
      if (changed()) return true;
      const auto now = steady_clock::now();
      if (now >= deadline) return false;
      Display* d = dpy_.get();
      // changed() may have read events into Xlib's queue during its layout round trip; the socket
      // would then stay quiet although there is something to look at.
      if (XQLength(d) > 0) continue;
      // Woken by any event on the connection, by wake(), and in time for the next layout
      // comparison.
      const auto until = std::min(deadline, std::max(nextLayoutCheck_, now));
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
      pollfd fds[] = {{ConnectionNumber(d), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      ::poll(fds, wakeFd_ >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(wait.count(), 60000)));
      if (fds[1].revents & POLLIN) {
        std::uint64_t n;
        (void)!::read(wakeFd_, &n, sizeof n);
        return changed();
      }
    }
  }

  void wake() override {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
  }

 private:
  bool connect() {
    dpy_ = x11::openDisplay();
    if (!dpy_) return false;
    Display* d = dpy_.get();
    root_ = DefaultRootWindow(d);

    int major = 0, minor = 0, errBase = 0;
    randrMonitors_ = XRRQueryExtension(d, &randrBase_, &errBase) &&
                     XRRQueryVersion(d, &major, &minor) &&
                     (major > 1 || (major == 1 && minor >= 5));
    if (randrMonitors_)
      XRRSelectInput(d, root_,
                     RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);

    // One report when the damaged region becomes non-empty; subtracting it re-arms the report.
    // That is one event per changed round however much was drawn.
    if (XDamageQueryExtension(d, &damageBase_, &errBase))
      damage_ = XDamageCreate(d, root_, XDamageReportNonEmpty);

    const bool shm = XShmQueryExtension(d);
    for (auto& b : bufs_) b.attach(d, shm);
    dirty_ = true;
    return true;
  }

  void drainEvents() {
    Display* d = dpy_.get();
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (damage_ && ev.type == damageBase_ + XDamageNotify) {
        XDamageSubtract(d, damage_, None, None);
        dirty_ = true;
      } else if (randrMonitors_ && ev.type >= randrBase_ && ev.type <= randrBase_ + RRNotify) {
        XRRUpdateConfiguration(&ev);
        dirty_ = true;
      }
    }
  }

  x11::DisplayPtr dpy_;
  Window root_ = 0;
  bool randrMonitors_ = false;
  int randrBase_ = 0;
  int damageBase_ = 0;
  Damage damage_ = 0;
  bool dirty_ = true;
  std::vector<Rect> monitors_;  // the layout at the last capture
  int wakeFd_ = -1;             // an eventfd that wake() raises
  std::chrono::steady_clock::time_point nextLayoutCheck_{};
  x11::ScreenBuffer bufs_[2];
  int latest_ = -1;  // index of the buffer holding the latest frame
};

}  // namespace

std::unique_ptr<Capturer> x11::createCapturer() { return std::make_unique<X11Capturer>(); }

// An X screen locker is an ordinary client: capture and input go on around it.
bool protectedDesktop() { return false; }

// X has no rights between clients: input reaches every window.
bool elevatedForeground() { return false; }

}  // namespace platform
