#pragma once
// The screen stream of one session: a loop on its own thread that captures the display the viewer
// chose, reports "size" whenever the picture starts afresh, and sends as binary messages on the
// "screen" channel the 256-pixel tiles that changed since the previous frame.
#include "platform/rect.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

// A display rectangle that is replaced and read as a whole, never half old and half new.
class SharedRect {
 public:
  void store(platform::Rect r) {
    std::lock_guard lock(mu_);
    r_ = r;
  }
  platform::Rect load() const {
    std::lock_guard lock(mu_);
    return r_;
  }

 private:
  mutable std::mutex mu_;
  platform::Rect r_;
};

// What the capture loop needs from its session. HostSession derives from it; the fields below are
// the session's own `display`, `forceFull` and `bounds`, shared with the control dispatcher.
class ScreenSession {
 public:
  virtual ~ScreenSession() = default;

  // Whether the session's `done` has fired. Polled once per round; must not block.
  virtual bool ended() const = 0;
  // Sends one tile message as one binary message on the "screen" channel. False when it cannot
  // be sent (no channel, channel closed, refused): the loop then closes the session.
  virtual bool sendScreen(std::span<const std::uint8_t> message) = 0;
  // Bytes accepted on the "screen" channel and not yet sent (0 without a channel).
  virtual std::uint64_t screenQueued() const = 0;
  // The session's sendCtl. A plain json object keeps its members in byte order of their keys, as
  // the host writes them. Errors are ignored; before the control channel is known it is dropped.
  virtual void sendCtl(const nlohmann::json& msg) = 0;
  // The session's close; the loop calls it with an empty text when a tile cannot be sent.
  virtual void close(const std::string& text) = 0;
  // "files", "admin" and "blocked" of the "size" report: the grant and the current input block.
  virtual bool grantFiles() const = 0;
  virtual bool grantAdmin() const = 0;
  virtual bool inputBlocked() const = 0;

  // Index of the display the viewer wants ("display" message); read once per round.
  std::atomic<std::int32_t> display{0};
  // Set by "refresh": the next captured frame goes out whole, preceded by "size".
  std::atomic<bool> forceFull{false};
  // Virtual-desktop rectangle of the display captured last; empty until the first capture.
  SharedRect bounds;
  // What the page said it takes ("stream"): lossless tiles, and acknowledgements, which switch
  // the loop from filling the channel to pacing it by what the page has received ("got"); and
  // copies of its own picture (the paced stream only).
  std::atomic<bool> lossless{false};
  std::atomic<bool> paced{false};
  std::atomic<bool> copies{false};
  std::atomic<std::uint64_t> screenReceived{0};

  // A still screen leaves the loop waiting for drawing with no deadline: whoever changes
  // `display` or `forceFull`, or ends the session, wakes it so that it acts at once.
  void wakeCapture() {
    std::lock_guard lock(wakeMu_);
    if (wake_) wake_();
  }
  // The loop's own: what wakeCapture calls while the loop runs, empty once it has stopped.
  void setCaptureWake(std::function<void()> wake) {
    std::lock_guard lock(wakeMu_);
    wake_ = std::move(wake);
  }

 private:
  std::mutex wakeMu_;
  std::function<void()> wake_;
};

// Runs until the session has ended or a tile cannot be sent. Start it once per session, on a
// thread of its own, when the "screen" channel opens. Uses its own display connection.
void captureLoop(ScreenSession& session);
