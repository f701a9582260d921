#include "platform/linux/dbus_calls.hpp"

namespace platform::wayland {

Result<Variant> call(GDBusConnection* bus, const char* dest, const std::string& path,
                     const char* iface, const char* method, GVariant* args, const char* replyType,
                     const char* step) {
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(bus, dest, path.c_str(), iface, method, args,
                                            replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &err);
  if (!r) {
    std::string text = std::string(step) + ": " + (err ? err->message : "?");
    if (err) g_error_free(err);
    return Failure{text};
  }
  return Variant(r);
}

std::string objectPath(const Variant& reply) {
  const char* p = nullptr;
  g_variant_get(reply.get(), "(&o)", &p);
  return p ? p : "";
}

GDBusConnection* openSessionBus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

void closeBus(GDBusConnection* bus) {
  if (!bus) return;
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

void endSignalLoop(GMainContext* context, GMainLoop* loop, std::thread& thread,
                   GDBusConnection* bus, const std::vector<guint>& subscriptions) {
  if (loop) {
    // Quit from inside the loop: a quit that came before the thread began to run it would be lost.
    g_main_context_invoke(
        context,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop);
    if (thread.joinable()) thread.join();
    g_main_loop_unref(loop);
  }
  if (bus)
    for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
  if (context) g_main_context_unref(context);
  closeBus(bus);
}

bool nameOwned(GDBusConnection* bus, const char* name) {
  auto r = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", g_variant_new("(s)", name), "(b)", "NameHasOwner");
  if (!r.ok()) return false;
  gboolean owned = FALSE;
  g_variant_get(r->get(), "(b)", &owned);
  return owned;
}

}  // namespace platform::wayland
