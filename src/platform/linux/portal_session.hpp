#pragma once
// The remote desktop session through the desktop portal (org.freedesktop.portal.RemoteDesktop with
// its ScreenCast), for where mutter's own interfaces are out of reach (a sandbox, a desktop other
// than GNOME) but the portal is there. The portal asks the local user in a dialog of its own; that
// answer is the second confirmation, after the program's own. Every step answers through a
// Request object's Response signal, so the session starts on a thread of its own and its holders
// wait for it; dropping the last holder while the dialog is open closes the dialog.
#include "platform/linux/dbus_calls.hpp"
#include "platform/linux/desktop_session.hpp"

#include <gio/gio.h>

#include <map>
#include <thread>

namespace platform::wayland {

// Whether the portal on `bus` offers a remote desktop with a keyboard and a pointer, and a screen
// cast of monitors. May start the portal (D-Bus activation).
bool portalOffersRemoteDesktop(GDBusConnection* bus);

// A session starting: the dialog is on its way.
std::shared_ptr<DesktopSession> startPortalSession();

class PortalSession final : public DesktopSession {
 public:
  PortalSession() = default;
  ~PortalSession() override;

  void begin();  // starts the starting thread

  void pointerTo(std::size_t monitor, double x, double y) override;
  void button(std::int32_t evdevButton, bool down) override;
  void axisSteps(std::uint32_t axis, std::int32_t steps) override;
  void keysym(std::uint32_t sym, bool down) override;
  void keycode(std::uint32_t evdevKey, bool down) override;
  bool inputAllowed() const override { return input_; }
  Result<> setClipboardText(const std::string& text) override;
  std::optional<std::string> readClipboard(const char* mime) override;

 private:
  struct Response {
    std::uint32_t code = 2;
    Variant results;  // a{sv}
  };
  Result<> start();
  // Calls a portal method that answers through a Request, and waits for its Response (with no
  // time limit when `patient`: a dialog waits for the user). `args` builds the arguments around
  // the options that carry the request's token.
  Result<Response> ask(const char* iface, const char* method,
                       const std::function<GVariant*(GVariant* options)>& args, bool patient,
                       const char* step);
  void notify(const char* method, GVariant* args);  // a Notify* call, its answer waited for

  static void onSignal(GDBusConnection*, const char* sender, const char* path, const char* iface,
                       const char* signal, GVariant* params, gpointer self);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread signals_;  // runs loop_: D-Bus signals arrive there
  std::thread starter_;  // runs start()
  GDBusConnection* bus_ = nullptr;
  std::vector<guint> subscriptions_;
  std::string sender_;  // this connection's unique name as request paths spell it
  unsigned tokens_ = 0;

  std::mutex mu_;
  std::condition_variable cv_;
  bool cancelled_ = false;                     // guarded by mu_
  std::string sessionPath_;                    // guarded by mu_ until running, then fixed
  std::map<std::string, Response> responses_;  // request path -> its answer; guarded by mu_

  std::vector<std::uint32_t> nodes_;  // one per monitor, fixed once running
  // The user let the session have the keyboard and pointer; fixed once running.
  bool input_ = false;
};

}  // namespace platform::wayland
