#pragma once
// The one remote desktop session this program holds with the Wayland desktop while it hosts: the
// screen as PipeWire streams, one per monitor, and a virtual pointer and keyboard. Host sessions
// share it: each capturer holds it, input and paste use whichever is running. Two routes give
// one: mutter's own D-Bus interfaces (mutter_session.hpp, no dialog of their own) and the
// desktop portal (portal_session.hpp, whose dialog the local user answers first).
#include "base/result.hpp"
#include "platform/linux/display_config.hpp"
#include "platform/linux/screen_streams.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::wayland {

// How this program reaches the Wayland desktop, decided once: mutter's interfaces where they are
// on the session bus, else the portal where it offers remote desktop, else none (X11 then).
enum class Route { none, mutter, portal };
Route route();

class DesktopSession {
 public:
  // The running (or still starting) session, or a new one started now; nothing when the desktop
  // refuses or is not there. A session whose monitors changed, that the desktop closed or that the
  // local user refused is not handed out again.
  static std::shared_ptr<DesktopSession> acquire();
  // The running session without starting one: input arriving with no capture has nowhere to go.
  static std::shared_ptr<DesktopSession> current();

  virtual ~DesktopSession() = default;
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  enum class State { starting, running, refused, ended };
  State state() const { return state_.load(); }
  // True once the session is of no more use: its holders take a new one.
  bool stale() const {
    const State s = state();
    return s == State::refused || s == State::ended;
  }
  // Waits while the session is starting, until `deadline` or `stop` (asked after every change and
  // every wake(), so it must only read atomics); answers the state then.
  State waitStarted(std::chrono::steady_clock::time_point deadline,
                    const std::function<bool()>& stop);
  // Makes waitStarted and the streams' waits ask again at once.
  void wake();

  // Set once running, then fixed for the session's life; a change of layout ends the session.
  const std::vector<Monitor>& monitors() const { return monitors_; }
  ScreenStreams& streams() { return *streams_; }

  // Input, in the order given (mutter's route sends without waiting, one connection keeping the
  // order; the portal's waits for each answer). Pointer positions are in the monitor's own
  // logical pixels.
  virtual void pointerTo(std::size_t monitor, double x, double y) = 0;
  virtual void button(std::int32_t evdevButton, bool down) = 0;
  virtual void axisSteps(std::uint32_t axis, std::int32_t steps) = 0;  // 0 vertical, 1 horizontal
  virtual void keysym(std::uint32_t sym, bool down) = 0;
  virtual void keycode(std::uint32_t evdevKey, bool down) = 0;

  // Whether the input calls reach the desktop: false when the local user shared the screen only.
  virtual bool inputAllowed() const { return true; }

  // Offers `text` on the clipboard (the desktop then hands it to whichever program pastes);
  // succeeds once the desktop took the offer.
  virtual Result<> setClipboardText(const std::string& text) = 0;
  // What the clipboard's owner gives in the type `mime`, as a paste would get it; nothing when it
  // does not offer that type, does not answer within a second, or the route has no clipboard.
  virtual std::optional<std::string> readClipboard(const char* mime) = 0;

 protected:
  DesktopSession() = default;
  // From the starting thread: the session runs with these monitors and streams.
  void run(std::vector<Monitor> monitors, std::unique_ptr<ScreenStreams> streams);
  // The session is over (closed by the desktop, or its layout changed), or never began.
  void end(State why = State::ended);
  // The desktop makes the session's virtual keyboard and pointer when they are first used, and the
  // events that come meanwhile are lost: the first key after the start (notes/wayland.md), and a
  // click that follows the first motion at once. So a route first uses them by nothing (a Shift
  // pressed and released, a motion by nothing), then calls devicesWarmingUp(), and every input
  // call waitForDevices() before it goes.
  void devicesWarmingUp();
  void waitForDevices() const;

  std::vector<Monitor> monitors_;
  std::unique_ptr<ScreenStreams> streams_;

 private:
  friend std::shared_ptr<DesktopSession> acquireSession();
  std::atomic<State> state_{State::starting};
  std::atomic<bool> ran_{false};
  std::chrono::steady_clock::time_point endedAt_{};  // guarded by mu_
  std::chrono::steady_clock::time_point inputFrom_{};  // set before running, then fixed
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace platform::wayland
