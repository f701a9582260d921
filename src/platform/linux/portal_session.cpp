#include "platform/linux/portal_session.hpp"
#include "platform/linux/portal_streams.hpp"

#include <gio/gunixfdlist.h>
#include <linux/input-event-codes.h>

#include <utility>

namespace platform::wayland {

namespace {

using namespace std::chrono_literals;

constexpr const char* portalBus = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* rdIface = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* scIface = "org.freedesktop.portal.ScreenCast";
constexpr const char* requestIface = "org.freedesktop.portal.Request";
constexpr const char* sessionIface = "org.freedesktop.portal.Session";

// The portal's device and source types, and its cursor modes.
constexpr std::uint32_t keyboardAndPointer = 1 | 2;
constexpr std::uint32_t monitorSources = 1;
// The cursor is not drawn into the picture (the viewer shows its own), as on X11; where the portal
// can, its place comes beside the picture as metadata.
constexpr std::uint32_t cursorHidden = 1;
constexpr std::uint32_t cursorAsMetadata = 4;
// A step without a dialog answers at once; this long means the portal is stuck.
constexpr auto stepPatience = 10s;

GVariant* emptyOptions() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

std::uint32_t portalProperty(GDBusConnection* bus, const char* iface, const char* name) {
  auto r = call(bus, portalBus, portalPath, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", iface, name), "(v)", name);
  if (!r.ok()) return 0;
  GVariant* v = nullptr;
  g_variant_get(r->get(), "(v)", &v);
  const std::uint32_t value =
      g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(v) : 0;
  g_variant_unref(v);
  return value;
}

}  // namespace

bool portalOffersRemoteDesktop(GDBusConnection* bus) {
  return (portalProperty(bus, rdIface, "AvailableDeviceTypes") & keyboardAndPointer) ==
             keyboardAndPointer &&
         (portalProperty(bus, scIface, "AvailableSourceTypes") & monitorSources) != 0;
}

std::shared_ptr<DesktopSession> startPortalSession() {
  auto s = std::make_shared<PortalSession>();
  s->begin();
  return s;
}

void PortalSession::begin() {
  starter_ = std::thread([this] {
    if (auto r = start(); !r.ok() && state() == State::starting) end();
  });
}

PortalSession::~PortalSession() {
  std::string session;
  {
    std::lock_guard lock(mu_);
    cancelled_ = true;
  }
  cv_.notify_all();
  if (starter_.joinable()) starter_.join();
  {
    std::lock_guard lock(mu_);
    session = sessionPath_;
  }
  if (bus_ && !session.empty())
    (void)call(bus_, portalBus, session, sessionIface, "Close", nullptr, nullptr, "Session.Close");
  endSignalLoop(context_, loop_, signals_, bus_, subscriptions_);
}

Result<> PortalSession::start() {
  bus_ = openSessionBus();
  if (!bus_) return Failure{"sem barramento de sessão"};
  // Request objects live under the caller's unique name, ':' dropped and '.' as '_'.
  for (const char* c = g_dbus_connection_get_unique_name(bus_); c && *c; ++c)
    if (*c != ':') sender_ += *c == '.' ? '_' : *c;

  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // Signals go to the context that is the thread's default when they are subscribed.
  g_main_context_push_thread_default(context_);
  subscriptions_.push_back(
      g_dbus_connection_signal_subscribe(bus_, nullptr, requestIface, "Response", nullptr, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr));
  subscriptions_.push_back(
      g_dbus_connection_signal_subscribe(bus_, nullptr, sessionIface, "Closed", nullptr, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr));
  g_main_context_pop_thread_default(context_);
  signals_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });

  const std::string sessionToken = "acesso_" + std::to_string(g_random_int());
  auto created = ask(
      rdIface, "CreateSession",
      [&](GVariant* options) {
        GVariantDict d;
        g_variant_dict_init(&d, options);
        g_variant_dict_insert(&d, "session_handle_token", "s", sessionToken.c_str());
        return g_variant_new("(@a{sv})", g_variant_dict_end(&d));
      },
      false, "RemoteDesktop.CreateSession");
  if (!created.ok()) return Failure{created.error()};
  const char* handle = nullptr;
  if (created->code != 0 ||
      !g_variant_lookup(created->results.get(), "session_handle", "&s", &handle))
    return Failure{"RemoteDesktop.CreateSession: sem sessão"};
  const std::string session = handle;
  {
    std::lock_guard lock(mu_);
    sessionPath_ = session;
  }

  auto devices = ask(
      rdIface, "SelectDevices",
      [&](GVariant* options) {
        GVariantDict d;
        g_variant_dict_init(&d, options);
        g_variant_dict_insert(&d, "types", "u", keyboardAndPointer);
        return g_variant_new("(o@a{sv})", session.c_str(), g_variant_dict_end(&d));
      },
      false, "RemoteDesktop.SelectDevices");
  if (!devices.ok()) return Failure{devices.error()};
  if (devices->code != 0) return Failure{"RemoteDesktop.SelectDevices recusado"};

  auto sources = ask(
      scIface, "SelectSources",
      [&](GVariant* options) {
        GVariantDict d;
        g_variant_dict_init(&d, options);
        g_variant_dict_insert(&d, "types", "u", monitorSources);
        g_variant_dict_insert(&d, "multiple", "b", TRUE);
        g_variant_dict_insert(
            &d, "cursor_mode", "u",
            portalProperty(bus_, scIface, "AvailableCursorModes") & cursorAsMetadata
                ? cursorAsMetadata
                : cursorHidden);
        return g_variant_new("(o@a{sv})", session.c_str(), g_variant_dict_end(&d));
      },
      false, "ScreenCast.SelectSources");
  if (!sources.ok()) return Failure{sources.error()};
  if (sources->code != 0) return Failure{"ScreenCast.SelectSources recusado"};

  // The dialog: it waits for the user as long as the user takes.
  auto started = ask(
      rdIface, "Start",
      [&](GVariant* options) { return g_variant_new("(os@a{sv})", session.c_str(), "", options); },
      true, "RemoteDesktop.Start");
  if (!started.ok()) return Failure{started.error()};
  // Anything but "share" (cancelled, or the dialog closed some other way) is the user's no: the
  // session is not asked for again.
  if (started->code != 0) {
    end(State::refused);
    return Failure{"recusado"};
  }
  std::uint32_t granted = 0;
  (void)g_variant_lookup(started->results.get(), "devices", "u", &granted);
  input_ = (granted & keyboardAndPointer) != 0;

  std::vector<Monitor> monitors;
  for (const PortalStream& shared : streamsFromStart(started->results.get())) {
    nodes_.push_back(shared.node);
    monitors.push_back(shared.monitor);
  }
  if (monitors.empty()) return Failure{"RemoteDesktop.Start: sem monitor"};

  GUnixFDList* fds = nullptr;
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
      bus_, portalBus, portalPath, scIface, "OpenPipeWireRemote",
      g_variant_new("(o@a{sv})", session.c_str(), emptyOptions()), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &fds, nullptr, &err);
  int fd = -1;
  if (r) {
    gint32 index = -1;
    g_variant_get(r, "(h)", &index);
    if (fds) fd = g_unix_fd_list_get(fds, index, nullptr);
    g_variant_unref(r);
  }
  const std::string why = err ? err->message : "sem descritor";
  if (err) g_error_free(err);
  if (fds) g_object_unref(fds);
  if (fd < 0) return Failure{"ScreenCast.OpenPipeWireRemote: " + why};
  auto pipewire = ScreenStreams::connect(nodes_, fd);
  if (!pipewire.ok()) return Failure{pipewire.error()};

  if (input_) {
    notify("NotifyPointerMotion",
           g_variant_new("(o@a{sv}dd)", session.c_str(), emptyOptions(), 0.0, 0.0));
    notify("NotifyKeyboardKeycode",
           g_variant_new("(o@a{sv}iu)", session.c_str(), emptyOptions(), KEY_LEFTSHIFT, 1u));
    notify("NotifyKeyboardKeycode",
           g_variant_new("(o@a{sv}iu)", session.c_str(), emptyOptions(), KEY_LEFTSHIFT, 0u));
    devicesWarmingUp();
  }
  run(std::move(monitors), std::move(*pipewire));
  return {};
}

Result<PortalSession::Response> PortalSession::ask(const char* iface, const char* method,
                                                   const std::function<GVariant*(GVariant*)>& args,
                                                   bool patient, const char* step) {
  const std::string token = "acesso_" + std::to_string(++tokens_);
  // The Response may come before the reply to the call: its path is known beforehand.
  std::string path = std::string(portalPath) + "/request/" + sender_ + "/" + token;
  GVariantDict options;
  g_variant_dict_init(&options, nullptr);
  g_variant_dict_insert(&options, "handle_token", "s", token.c_str());
  Variant optionsValue(g_variant_ref_sink(g_variant_dict_end(&options)));
  auto reply =
      call(bus_, portalBus, portalPath, iface, method, args(optionsValue.get()), "(o)", step);
  if (!reply.ok()) return Failure{reply.error()};
  const std::string answered = objectPath(*reply);
  if (!answered.empty()) path = answered;  // older portals chose the path themselves

  std::unique_lock lock(mu_);
  const auto arrived = [&] { return cancelled_ || responses_.count(path) > 0; };
  if (patient)
    cv_.wait(lock, arrived);
  else if (!cv_.wait_for(lock, stepPatience, arrived))
    return Failure{std::string(step) + ": sem resposta"};
  if (cancelled_) {
    lock.unlock();
    // Nobody waits for the answer any more: the dialog goes away.
    (void)call(bus_, portalBus, path, requestIface, "Close", nullptr, nullptr, "Request.Close");
    return Failure{"cancelado"};
  }
  Response r = std::move(responses_[path]);
  responses_.erase(path);
  return r;
}

void PortalSession::onSignal(GDBusConnection*, const char*, const char* path, const char*,
                             const char* signal, GVariant* params, gpointer data) {
  auto& self = *static_cast<PortalSession*>(data);
  if (std::string_view(signal) == "Response") {
    Response r;
    GVariant* results = nullptr;
    g_variant_get(params, "(u@a{sv})", &r.code, &results);
    r.results.reset(results);
    {
      std::lock_guard lock(self.mu_);
      self.responses_[path] = std::move(r);
    }
    self.cv_.notify_all();
    return;
  }
  // Session.Closed: the portal (or the user, through the desktop's own indicator) ended it. A
  // dialog turned down closes the session before Start answers; that answer says what happened.
  {
    std::lock_guard lock(self.mu_);
    if (self.sessionPath_ != path) return;
  }
  if (self.state() == State::running) self.end();
}

// Each call waits for the portal's answer before the next goes: calls sent one after another
// without waiting were seen to reach mutter out of order through the portal (a Shift release
// before its press, a click before the motion that placed it), as if it handled them
// concurrently; waited for, they kept their order in every run.
void PortalSession::notify(const char* method, GVariant* args) {
  (void)call(bus_, portalBus, portalPath, rdIface, method, args, nullptr, method);
}

void PortalSession::pointerTo(std::size_t monitor, double x, double y) {
  if (!input_ || monitor >= nodes_.size()) return;
  waitForDevices();
  notify("NotifyPointerMotionAbsolute", g_variant_new("(o@a{sv}udd)", sessionPath_.c_str(),
                                                      emptyOptions(), nodes_[monitor], x, y));
}

void PortalSession::button(std::int32_t evdevButton, bool down) {
  if (!input_) return;
  waitForDevices();
  notify("NotifyPointerButton", g_variant_new("(o@a{sv}iu)", sessionPath_.c_str(), emptyOptions(),
                                              evdevButton, down ? 1u : 0u));
}

void PortalSession::axisSteps(std::uint32_t axis, std::int32_t steps) {
  if (!input_) return;
  waitForDevices();
  notify("NotifyPointerAxisDiscrete",
         g_variant_new("(o@a{sv}ui)", sessionPath_.c_str(), emptyOptions(), axis, steps));
}

void PortalSession::keysym(std::uint32_t sym, bool down) {
  if (!input_) return;
  waitForDevices();
  notify("NotifyKeyboardKeysym", g_variant_new("(o@a{sv}iu)", sessionPath_.c_str(), emptyOptions(),
                                               static_cast<std::int32_t>(sym), down ? 1u : 0u));
}

void PortalSession::keycode(std::uint32_t evdevKey, bool down) {
  if (!input_) return;
  waitForDevices();
  notify("NotifyKeyboardKeycode",
         g_variant_new("(o@a{sv}iu)", sessionPath_.c_str(), emptyOptions(),
                       static_cast<std::int32_t>(evdevKey), down ? 1u : 0u));
}

// The portal of Debian 12 (1.16) has no clipboard for remote desktop sessions.
Result<> PortalSession::setClipboardText(const std::string&) {
  return Failure{"não foi possível colar"};
}

std::optional<std::string> PortalSession::readClipboard(const char*) { return std::nullopt; }

}  // namespace platform::wayland
