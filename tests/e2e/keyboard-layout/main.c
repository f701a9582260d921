/* The computer's keyboard layout, told to a headless mutter as a GNOME system tells it. In a real
 * session gnome-shell sets the user's layout; without it mutter asks systemd-localed once at start
 * (org.freedesktop.locale1's X11Layout, X11Variant, X11Options on the system bus) and keeps US when
 * nobody answers. This answers in localed's place on the bus it is given, with the layout of the
 * command line:
 *   keyboard-layout ADDRESS LAYOUT [VARIANT]
 * and prints {"ev":"ready"} once the name is owned. */
#include <gio/gio.h>
#include <stdio.h>

static const char *layout, *variant = "";

static const char introspection[] =
    "<node><interface name='org.freedesktop.locale1'>"
    "<property name='X11Layout' type='s' access='read'/>"
    "<property name='X11Variant' type='s' access='read'/>"
    "<property name='X11Options' type='s' access='read'/>"
    "<property name='X11Model' type='s' access='read'/>"
    "</interface></node>";

static GVariant *getProperty(GDBusConnection *c, const char *sender, const char *path, const char *iface,
                             const char *name, GError **err, gpointer u) {
  (void)c, (void)sender, (void)path, (void)iface, (void)err, (void)u;
  if (g_str_equal(name, "X11Layout")) return g_variant_new_string(layout);
  if (g_str_equal(name, "X11Variant")) return g_variant_new_string(variant);
  if (g_str_equal(name, "X11Model")) return g_variant_new_string("pc105");
  return g_variant_new_string("");
}

static void owned(GDBusConnection *c, const char *name, gpointer u) {
  (void)c, (void)name, (void)u;
  printf("{\"ev\":\"ready\"}\n");
  fflush(stdout);
}

static void lost(GDBusConnection *c, const char *name, gpointer loop) {
  (void)c;
  fprintf(stderr, "keyboard-layout: %s not owned\n", name);
  g_main_loop_quit(loop);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: keyboard-layout ADDRESS LAYOUT [VARIANT]\n");
    return 2;
  }
  layout = argv[2];
  if (argc > 3) variant = argv[3];
  GError *err = NULL;
  GDBusConnection *bus = g_dbus_connection_new_for_address_sync(
      argv[1], G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION,
      NULL, NULL, &err);
  if (!bus) {
    fprintf(stderr, "keyboard-layout: %s\n", err->message);
    return 1;
  }
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(introspection, NULL);
  static const GDBusInterfaceVTable vtable = {NULL, getProperty, NULL, {0}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/locale1", info->interfaces[0], &vtable, NULL, NULL, NULL);
  GMainLoop *loop = g_main_loop_new(NULL, FALSE);
  g_bus_own_name_on_connection(bus, "org.freedesktop.locale1", G_BUS_NAME_OWNER_FLAGS_NONE, owned, lost, loop, NULL);
  g_main_loop_run(loop);
  return 1;
}
