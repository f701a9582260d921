#pragma once
// The few GDBus steps both Wayland routes (mutter's own interfaces and the portal) take: a private
// session-bus connection, a method call waited for, a name's owner.
#include "base/result.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::wayland {

struct VariantDeleter {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// Long enough for a busy compositor; a call that has not come back in this time will not.
constexpr int callTimeoutMs = 5000;

// A method call waited for; `args` is consumed when floating. The failure names the step.
Result<Variant> call(GDBusConnection* bus, const char* dest, const std::string& path,
                     const char* iface, const char* method, GVariant* args, const char* replyType,
                     const char* step);

// The object path of a one-path reply, "(o)".
std::string objectPath(const Variant& reply);

// A session-bus connection of its own: the compositor and the portal tie a session to the
// connection that made it, and nothing else in the process (the tray's toolkit) shares its fate.
// Null without a session bus.
GDBusConnection* openSessionBus();
void closeBus(GDBusConnection* bus);

bool nameOwned(GDBusConnection* bus, const char* name);

// Ends a route's signal loop, run on `thread`, and lets go of what the route held: its signal
// subscriptions on `bus`, the loop's context and the bus itself. Any of them may be missing.
void endSignalLoop(GMainContext* context, GMainLoop* loop, std::thread& thread,
                   GDBusConnection* bus, const std::vector<guint>& subscriptions);

}  // namespace platform::wayland
