#pragma once
// The one remote desktop session this program holds with mutter while it hosts: a
// org.gnome.Mutter.RemoteDesktop session with a ScreenCast session bound to it, one stream per
// monitor, all on one private D-Bus connection (mutter takes input only from the connection that
// made the session, and ends the session when that connection closes). Host sessions share it:
// each capturer holds it, input and paste use whichever is running.
#include "base/result.hpp"
#include "platform/linux/display_config.hpp"
#include "platform/linux/screen_streams.hpp"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::wayland {

class MutterSession {
 public:
  // The running session, or a new one started now (a few D-Bus round trips, then the first
  // frames within tens of milliseconds); nothing when mutter refuses or is not there. A session
  // whose monitors changed, or that mutter closed, is not handed out again.
  static std::shared_ptr<MutterSession> acquire();
  // The running session without starting one: input arriving with no capture has nowhere to go.
  static std::shared_ptr<MutterSession> current();

  ~MutterSession();
  MutterSession(const MutterSession&) = delete;
  MutterSession& operator=(const MutterSession&) = delete;

  // True once the monitors changed or mutter ended the session: its holders take a new one.
  bool stale() const { return stale_.load(); }
  // Fixed for the session's life; a change of layout makes the session stale instead.
  const std::vector<Monitor>& monitors() const { return monitors_; }
  ScreenStreams& streams() { return *streams_; }

  // Input, each sent without waiting for mutter's answer (one connection keeps them in order).
  // Pointer positions are in the monitor's own logical pixels.
  void pointerTo(std::size_t monitor, double x, double y);
  void button(std::int32_t evdevButton, bool down);
  void axisSteps(std::uint32_t axis, std::int32_t steps);  // axis 0 vertical, 1 horizontal
  void keysym(std::uint32_t sym, bool down);
  void keycode(std::uint32_t evdevKey, bool down);

  // Offers `text` on the clipboard through the session (mutter then hands it to whichever
  // Wayland or X program pastes); succeeds once mutter took the offer.
  Result<> setClipboardText(const std::string& text);

  // What the clipboard's owner gives in the type `mime` (as a paste would get it); nothing when it
  // does not offer that type or does not answer within a second.
  std::optional<std::string> readClipboard(const char* mime);

 private:
  MutterSession() = default;
  Result<> start();
  void stop();
  void notify(const char* method, GVariant* args);  // a Notify* call, not waited for
  void waitForDevices();

  static void onSignal(GDBusConnection*, const char* sender, const char* path, const char* iface,
                       const char* signal, GVariant* params, gpointer self);
  void transferSelection(std::uint32_t serial);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;  // runs loop_: D-Bus signals arrive there
  GDBusConnection* bus_ = nullptr;
  std::vector<guint> subscriptions_;

  std::string rdPath_, scPath_;
  std::vector<std::string> streamPaths_;
  std::vector<Monitor> monitors_;
  std::unique_ptr<ScreenStreams> streams_;  // set under mu_ once started, then fixed
  std::atomic<bool> stale_{false};

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, std::uint32_t> nodes_;  // stream path -> PipeWire node; guarded by mu_
  std::string clipText_;                        // guarded by mu_
  bool clipboard_ = false;                      // EnableClipboard worked

  std::chrono::steady_clock::time_point inputFrom_{};  // see deviceWarmUp
};

}  // namespace platform::wayland
