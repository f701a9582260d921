// Capture on Wayland: the frames the desktop streams through PipeWire, one stream per monitor.
// Mutter sends a frame only when the screen changed, so a still screen costs nothing, and the
// capture loop's wait ends when a frame arrives. Mutter 43 says nothing of what changed within a
// frame: the tiles are compared, as for X11.
#include "platform/linux/desktop_session.hpp"
#include "platform/linux/wayland_backend.hpp"

#include <atomic>
#include <chrono>
#include <mutex>

namespace platform::wayland {

namespace {

using namespace std::chrono_literals;

// The first frame comes within tens of milliseconds of the session's start.
constexpr auto firstFrameWait = 2s;

class WaylandCapturer final : public Capturer {
 public:
  Result<> captureDisplay(std::int32_t index, Capture& out) override {
    if (refused()) return Failure{"recusado"};
    if (!session_ || session_->stale()) {
      auto fresh = DesktopSession::acquire();
      {
        std::lock_guard lock(sessionMu_);
        session_ = std::move(fresh);
      }
      seen_ = 0;
      captured_ = false;
      if (!session_) return Failure{"sem monitor"};
    }
    // The portal's dialog may be open: the loop asks again shortly, and the session keeps its
    // place while it does.
    const auto state = session_->waitStarted(std::chrono::steady_clock::now() + firstFrameWait,
                                             [this] { return woken_.load(); });
    if (state == DesktopSession::State::refused) return Failure{"recusado"};
    if (state != DesktopSession::State::running) return Failure{"sem monitor"};
    const auto& monitors = session_->monitors();
    if (index < 0 || static_cast<std::size_t>(index) >= monitors.size()) index = 0;
    const auto i = static_cast<std::size_t>(index);
    ScreenStreams& streams = session_->streams();
    if (streams.frameNumber(i) == 0)
      (void)streams.waitNewer(i, 0, std::chrono::steady_clock::now() + firstFrameWait,
                              [this] { return woken_.load(); });

    Buffer& into = bufs_[latest_ == 0 ? 1 : 0];
    ScreenStreams::Copied copied;
    if (!streams.copyNewest(i, into.pixels, copied)) return Failure{"sem monitor"};
    captured_ = true;
    latest_ = latest_ == 0 ? 1 : 0;
    seen_ = copied.number;
    index_ = i;
    out.frame = Frame{into.pixels.data(), copied.width, copied.height, copied.stride};
    // The monitor's place on the desktop, at the size of the picture (which is the logical size
    // unless the monitor is scaled).
    const Rect place = monitors[i].rect;
    out.rect = Rect{place.left, place.top, place.left + copied.width, place.top + copied.height};
    out.displays = static_cast<std::int32_t>(monitors.size());
    out.dirty.reset();
    return {};
  }

  // The stream of the monitor shown says where the pointer is while it is there; else the first
  // other monitor that has it.
  std::optional<Point> pointer() override {
    if (!session_ || session_->state() != DesktopSession::State::running) return std::nullopt;
    const auto& monitors = session_->monitors();
    for (std::size_t k = 0; k < monitors.size(); ++k) {
      const std::size_t i = (index_ + k) % monitors.size();
      if (const auto at = session_->streams().pointer(i))
        return Point{monitors[i].rect.left + at->x, monitors[i].rect.top + at->y};
    }
    return std::nullopt;
  }

  bool inputAllowed() override {
    return !session_ || session_->state() != DesktopSession::State::running ||
           session_->inputAllowed();
  }

  bool refused() override {
    return session_ && session_->state() == DesktopSession::State::refused;
  }

  // A session not yet captured from (a new one after a change of monitors) has a picture to
  // send even if its screen is still: mutter sends its first frame once, and no more until the
  // screen changes.
  bool changed() override {
    if (!session_ || session_->state() != DesktopSession::State::running || !captured_) return true;
    return session_->streams().frameNumber(index_) != seen_;
  }

  bool waitChanged(std::chrono::steady_clock::time_point deadline) override {
    if (!session_ || session_->state() != DesktopSession::State::running) return true;
    const bool woken = woken_.exchange(false);
    if (!woken) {
      const auto s = session_;
      (void)s->streams().waitNewer(index_, seen_, deadline,
                                   [this, s] { return woken_.load() || s->stale(); });
      woken_.store(false);
    }
    return changed();
  }

  void wake() override {
    woken_.store(true);
    std::shared_ptr<DesktopSession> s;
    {
      std::lock_guard lock(sessionMu_);
      s = session_;
    }
    if (s) s->wake();
  }

 private:
  struct Buffer {
    std::vector<std::uint8_t> pixels;
  };

  // Written by the capture thread only; wake() reads it from another, hence the lock.
  std::mutex sessionMu_;
  std::shared_ptr<DesktopSession> session_;
  std::size_t index_ = 0;   // the monitor of the latest capture
  std::uint64_t seen_ = 0;  // the number of its frame
  bool captured_ = false;   // a capture succeeded in this session
  std::atomic<bool> woken_{false};
  Buffer bufs_[2];
  int latest_ = -1;
};

}  // namespace

std::unique_ptr<Capturer> createCapturer() { return std::make_unique<WaylandCapturer>(); }

}  // namespace platform::wayland
