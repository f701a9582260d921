#pragma once
// The remote desktop session through mutter's own interfaces: a org.gnome.Mutter.RemoteDesktop
// session with a ScreenCast session bound to it, one stream per monitor, all on one private D-Bus
// connection (mutter takes input only from the connection that made the session, and ends the
// session when that connection closes). No dialog of its own: the program has already asked the
// local user.
#include "platform/linux/desktop_session.hpp"

#include <gio/gio.h>

#include <map>
#include <thread>

namespace platform::wayland {

// A running session (a few D-Bus round trips, then the first frames within tens of
// milliseconds), or nothing when mutter refuses or is not there.
std::shared_ptr<DesktopSession> startMutterSession();

class MutterSession final : public DesktopSession {
 public:
  MutterSession() = default;
  ~MutterSession() override;

  Result<> start();

  void pointerTo(std::size_t monitor, double x, double y) override;
  void button(std::int32_t evdevButton, bool down) override;
  void axisSteps(std::uint32_t axis, std::int32_t steps) override;
  void keysym(std::uint32_t sym, bool down) override;
  void keycode(std::uint32_t evdevKey, bool down) override;
  Result<> setClipboardText(const std::string& text) override;
  std::optional<std::string> readClipboard(const char* mime) override;

 private:
  void stop();
  void notify(const char* method, GVariant* args);  // a Notify* call, not waited for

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

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, std::uint32_t> nodes_;  // stream path -> PipeWire node; guarded by mu_
  std::string clipText_;                        // guarded by mu_
  bool clipboard_ = false;                      // EnableClipboard worked
};

}  // namespace platform::wayland
