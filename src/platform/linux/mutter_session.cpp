#include "platform/linux/mutter_session.hpp"
#include "platform/linux/dbus_calls.hpp"

#include <gio/gunixfdlist.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::wayland {

namespace {

using namespace std::chrono_literals;

constexpr const char* rdBus = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* scBus = "org.gnome.Mutter.ScreenCast";
constexpr const char* dcBus = "org.gnome.Mutter.DisplayConfig";
constexpr const char* rdSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* scSession = "org.gnome.Mutter.ScreenCast.Session";
// Mutter announces a stream's PipeWire node about 12 ms after Start; far longer means it will not.
constexpr auto nodeWait = 5s;
// A clipboard owner that has not given all it offers in this long is not going to.
constexpr auto clipboardPatience = 1s;
constexpr std::size_t maxClipboardBytes = 16u << 20;  // far above 2000 file names
// The cursor is not drawn into the picture (the viewer shows its own), as on X11; its place comes
// beside the picture, as the stream's metadata, so that the technician sees where the local user
// points.
constexpr std::uint32_t cursorAsMetadata = 2;

}  // namespace

std::shared_ptr<DesktopSession> startMutterSession() {
  auto s = std::make_shared<MutterSession>();
  if (!s->start().ok()) return nullptr;
  return s;
}

MutterSession::~MutterSession() { stop(); }

Result<> MutterSession::start() {
  bus_ = openSessionBus();
  if (!bus_) return Failure{"sem barramento de sessão"};

  auto state = call(bus_, dcBus, "/org/gnome/Mutter/DisplayConfig", dcBus, "GetCurrentState",
                    nullptr, nullptr, "DisplayConfig.GetCurrentState");
  if (!state.ok()) return Failure{state.error()};
  std::vector<Monitor> monitors = monitorsFromState(state->get());
  if (monitors.empty()) return Failure{"sem monitor"};

  // Signals are delivered to the context that is the thread's default when they are subscribed,
  // so they are subscribed here before that context's own thread takes it.
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  g_main_context_push_thread_default(context_);
  const auto subscribe = [&](const char* sender, const char* iface, const char* signal) {
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_, sender, iface, signal, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this,
        nullptr));
  };
  subscribe(scBus, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded");
  subscribe(rdBus, rdSession, "Closed");
  subscribe(rdBus, rdSession, "SelectionTransfer");
  subscribe(dcBus, dcBus, "MonitorsChanged");
  g_main_context_pop_thread_default(context_);
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });

  auto rd = call(bus_, rdBus, "/org/gnome/Mutter/RemoteDesktop", rdBus, "CreateSession", nullptr,
                 "(o)", "RemoteDesktop.CreateSession");
  if (!rd.ok()) return Failure{rd.error()};
  rdPath_ = objectPath(*rd);
  auto id = call(bus_, rdBus, rdPath_, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", rdSession, "SessionId"), "(v)", "SessionId");
  if (!id.ok()) return Failure{id.error()};
  GVariant* idValue = nullptr;
  g_variant_get(id->get(), "(v)", &idValue);
  const std::string sessionId = g_variant_get_string(idValue, nullptr);
  g_variant_unref(idValue);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "remote-desktop-session-id",
                        g_variant_new_string(sessionId.c_str()));
  auto sc = call(bus_, scBus, "/org/gnome/Mutter/ScreenCast", scBus, "CreateSession",
                 g_variant_new("(a{sv})", &options), "(o)", "ScreenCast.CreateSession");
  if (!sc.ok()) return Failure{sc.error()};
  scPath_ = objectPath(*sc);

  for (const Monitor& m : monitors) {
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "cursor-mode", g_variant_new_uint32(cursorAsMetadata));
    auto stream = call(bus_, scBus, scPath_, scSession, "RecordMonitor",
                       g_variant_new("(sa{sv})", m.connector.c_str(), &options), "(o)",
                       "ScreenCast.RecordMonitor");
    if (!stream.ok()) return Failure{stream.error()};
    streamPaths_.push_back(objectPath(*stream));
  }

  // Start on the remote desktop session starts the screen cast bound to it.
  if (auto started = call(bus_, rdBus, rdPath_, rdSession, "Start", nullptr, nullptr,
                          "RemoteDesktop.Start");
      !started.ok())
    return Failure{started.error()};

  std::vector<std::uint32_t> nodes;
  {
    std::unique_lock lock(mu_);
    // Mutter's signals go to every connection, so other sessions' streams are announced here too.
    const auto announced = [&] {
      for (const std::string& p : streamPaths_)
        if (!nodes_.count(p)) return false;
      return true;
    };
    if (!cv_.wait_for(lock, nodeWait, announced))
      return Failure{"PipeWireStreamAdded não chegou"};
    for (const std::string& p : streamPaths_) nodes.push_back(nodes_[p]);
  }
  auto streams = ScreenStreams::connect(nodes);
  if (!streams.ok()) return Failure{streams.error()};

  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  clipboard_ = call(bus_, rdBus, rdPath_, rdSession, "EnableClipboard",
                    g_variant_new("(a{sv})", &options), nullptr, "EnableClipboard")
                   .ok();

  notify("NotifyPointerMotionRelative", g_variant_new("(dd)", 0.0, 0.0));
  keycode(KEY_LEFTSHIFT, true);
  keycode(KEY_LEFTSHIFT, false);
  devicesWarmingUp();
  run(std::move(monitors), std::move(*streams));
  return {};
}

void MutterSession::stop() {
  if (bus_ && !rdPath_.empty())
    (void)call(bus_, rdBus, rdPath_, rdSession, "Stop", nullptr, nullptr, "RemoteDesktop.Stop");
  endSignalLoop(context_, loop_, thread_, bus_, subscriptions_);
  loop_ = nullptr;
  context_ = nullptr;
  bus_ = nullptr;
}

void MutterSession::onSignal(GDBusConnection*, const char*, const char* path, const char*,
                             const char* signal, GVariant* params, gpointer data) {
  auto& self = *static_cast<MutterSession*>(data);
  const std::string_view name = signal;
  if (name == "PipeWireStreamAdded") {
    guint32 node = 0;
    g_variant_get(params, "(u)", &node);
    {
      std::lock_guard lock(self.mu_);
      self.nodes_[path] = node;
    }
    self.cv_.notify_all();
  } else if (name == "SelectionTransfer") {
    if (self.rdPath_ != path) return;
    const char* mime = nullptr;
    guint32 serial = 0;
    g_variant_get(params, "(&su)", &mime, &serial);
    self.transferSelection(serial);
  } else if (name == "Closed" || name == "MonitorsChanged") {
    if (name == "Closed" && self.rdPath_ != path) return;
    // A new layout needs new streams: the holders of this session take a new one.
    self.end();
  }
}

// A program pastes: mutter asks for the text, and gets it through a pipe it hands over.
void MutterSession::transferSelection(std::uint32_t serial) {
  std::string text;
  {
    std::lock_guard lock(mu_);
    text = clipText_;
  }
  GUnixFDList* fds = nullptr;
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
      bus_, rdBus, rdPath_.c_str(), rdSession, "SelectionWrite", g_variant_new("(u)", serial),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &fds, nullptr, &err);
  bool written = false;
  if (r) {
    gint32 index = -1;
    g_variant_get(r, "(h)", &index);
    const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
    if (fd >= 0) {
      const char* p = text.data();
      std::size_t left = text.size();
      written = true;
      while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          written = false;
          break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      ::close(fd);
    }
    g_variant_unref(r);
  }
  if (err) g_error_free(err);
  if (fds) g_object_unref(fds);
  (void)call(bus_, rdBus, rdPath_, rdSession, "SelectionWriteDone",
             g_variant_new("(ub)", serial, written), nullptr, "SelectionWriteDone");
}

std::optional<std::string> MutterSession::readClipboard(const char* mime) {
  if (!clipboard_) return std::nullopt;
  GUnixFDList* fds = nullptr;
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_with_unix_fd_list_sync(
      bus_, rdBus, rdPath_.c_str(), rdSession, "SelectionRead", g_variant_new("(s)", mime),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &fds, nullptr, &err);
  if (err) g_error_free(err);
  if (!r) {
    if (fds) g_object_unref(fds);
    return std::nullopt;
  }
  gint32 index = -1;
  g_variant_get(r, "(h)", &index);
  g_variant_unref(r);
  const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
  if (fds) g_object_unref(fds);
  if (fd < 0) return std::nullopt;
  std::string text;
  bool complete = false;
  const auto deadline = std::chrono::steady_clock::now() + clipboardPatience;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > maxClipboardBytes) break;
  }
  ::close(fd);
  if (!complete) return std::nullopt;
  return text;
}

Result<> MutterSession::setClipboardText(const std::string& text) {
  if (!clipboard_) return Failure{"não foi possível colar"};
  {
    std::lock_guard lock(mu_);
    clipText_ = text;
  }
  // The types GTK, Qt and X programs (through XWayland) ask for.
  const char* types[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING",
                         "TEXT", nullptr};
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "mime-types", g_variant_new_strv(types, -1));
  if (!call(bus_, rdBus, rdPath_, rdSession, "SetSelection", g_variant_new("(a{sv})", &options),
            nullptr, "SetSelection")
           .ok())
    return Failure{"não foi possível colar"};
  return {};
}

void MutterSession::notify(const char* method, GVariant* args) {
  g_dbus_connection_call(bus_, rdBus, rdPath_.c_str(), rdSession, method, args, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr, nullptr);
}

void MutterSession::pointerTo(std::size_t monitor, double x, double y) {
  if (monitor >= streamPaths_.size()) return;
  waitForDevices();
  notify("NotifyPointerMotionAbsolute",
         g_variant_new("(sdd)", streamPaths_[monitor].c_str(), x, y));
}

void MutterSession::button(std::int32_t evdevButton, bool down) {
  waitForDevices();
  notify("NotifyPointerButton", g_variant_new("(ib)", evdevButton, down));
}

void MutterSession::axisSteps(std::uint32_t axis, std::int32_t steps) {
  waitForDevices();
  notify("NotifyPointerAxisDiscrete", g_variant_new("(ui)", axis, steps));
}

void MutterSession::keysym(std::uint32_t sym, bool down) {
  waitForDevices();
  notify("NotifyKeyboardKeysym", g_variant_new("(ub)", sym, down));
}

void MutterSession::keycode(std::uint32_t evdevKey, bool down) {
  waitForDevices();
  notify("NotifyKeyboardKeycode", g_variant_new("(ub)", evdevKey, down));
}

}  // namespace platform::wayland
