// A monitor plugged in while the session runs: mutter's ScreenCast.RecordVirtual adds a virtual
// monitor to the desktop's layout for as long as its stream is taken, as a second screen plugged
// into the computer would (mutter 43 has no other way to change a headless layout at run time).
// The stream's consumer gives its size: 1280x720, ScreenStreams' default.
#include "plug_monitor.hpp"

#include "platform/linux/dbus_calls.hpp"
#include "platform/linux/screen_streams.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::wayland::call;

constexpr const char* scBus = "org.gnome.Mutter.ScreenCast";

struct Announced {
  std::string path;
  std::uint32_t node = 0;
};

void onStreamAdded(GDBusConnection*, const char*, const char* path, const char*, const char*,
                   GVariant* params, gpointer data) {
  auto& a = *static_cast<Announced*>(data);
  if (a.path != path) return;
  g_variant_get(params, "(u)", &a.node);
}

volatile std::sig_atomic_t unplug = 0;

}  // namespace

int plugMonitor() {
  GDBusConnection* bus = platform::wayland::openSessionBus();
  if (!bus) return std::fprintf(stderr, "local-user: no session bus\n"), 1;
  GVariantBuilder none;
  g_variant_builder_init(&none, G_VARIANT_TYPE("a{sv}"));
  auto session = call(bus, scBus, "/org/gnome/Mutter/ScreenCast", scBus, "CreateSession",
                      g_variant_new("(a{sv})", &none), "(o)", "CreateSession");
  if (!session.ok()) return std::fprintf(stderr, "local-user: %s\n", session.error().c_str()), 1;
  const std::string sessionPath = platform::wayland::objectPath(*session);
  g_variant_builder_init(&none, G_VARIANT_TYPE("a{sv}"));
  auto stream = call(bus, scBus, sessionPath, "org.gnome.Mutter.ScreenCast.Session",
                     "RecordVirtual", g_variant_new("(a{sv})", &none), "(o)", "RecordVirtual");
  if (!stream.ok()) return std::fprintf(stderr, "local-user: %s\n", stream.error().c_str()), 1;
  Announced announced{platform::wayland::objectPath(*stream)};
  g_dbus_connection_signal_subscribe(bus, scBus, "org.gnome.Mutter.ScreenCast.Stream",
                                     "PipeWireStreamAdded", nullptr, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, onStreamAdded, &announced, nullptr);
  if (auto started = call(bus, scBus, sessionPath, "org.gnome.Mutter.ScreenCast.Session", "Start",
                          nullptr, nullptr, "Start");
      !started.ok())
    return std::fprintf(stderr, "local-user: %s\n", started.error().c_str()), 1;
  for (const auto end = std::chrono::steady_clock::now() + 10s;
       !announced.node && std::chrono::steady_clock::now() < end;)
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(10ms);
  if (!announced.node) return std::fprintf(stderr, "local-user: no stream\n"), 1;

  auto streams = platform::wayland::ScreenStreams::connect({announced.node});
  if (!streams.ok()) return std::fprintf(stderr, "local-user: %s\n", streams.error().c_str()), 1;
  // The monitor is in the layout once its stream runs.
  if (!(*streams)->waitNewer(0, 0, std::chrono::steady_clock::now() + 10s, [] { return false; }))
    return std::fprintf(stderr, "local-user: no frame from the new monitor\n"), 1;
  std::printf("{\"ev\":\"plugged\"}\n");
  std::fflush(stdout);

  std::signal(SIGTERM, [](int) { unplug = 1; });
  while (!unplug) std::this_thread::sleep_for(50ms);
  (void)call(bus, scBus, sessionPath, "org.gnome.Mutter.ScreenCast.Session", "Stop", nullptr,
             nullptr, "Stop");
  streams->reset();
  platform::wayland::closeBus(bus);
  std::printf("{\"ev\":\"unplugged\"}\n");
  return 0;
}
