// The notification-area icon on a freedesktop desktop, through Ayatana's application indicator:
// a StatusNotifierItem with its menu on D-Bus where a StatusNotifierWatcher runs (KDE, GNOME with
// the AppIndicator extension, XFCE, most panels), else the library's own XEmbed system-tray icon
// (older panels, trayer). Both need GTK's main loop, which owns the calling thread.
#include "platform/desktop.hpp"
#include "platform/linux/toolkit.hpp"
#include "platform/linux/x11_display.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

std::function<void(int)> onClick;  // set before the loop runs, read on its thread only

std::mutex endMu;
std::condition_variable endCv;
bool ended = false;       // under endMu
bool gtkRunning = false;  // under endMu

void activated(GtkMenuItem*, gpointer index) { onClick(GPOINTER_TO_INT(index)); }

gboolean quitLoop(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

bool gtkReady = false;  // set once, by startToolkit, before any other thread exists

}  // namespace

// GTK needs a display; a session without one still runs, without an icon.
void startToolkit() {
  // GTK would otherwise switch the whole process to the user's locale, and with it how numbers
  // are printed everywhere else in the program.
  gtk_disable_setlocale();
  // While GTK starts, GDK's Xlib handlers are in place, which end the process (status 1) when any
  // connection breaks; that is why this runs at program initialisation, before anything is
  // served. Afterwards the program's own are put back, so that losing the X server ends the
  // program through quit; protocol errors on GDK's connection still reach GDK.
  if (!gtk_init_check(nullptr, nullptr)) return;
  x11::keepHandlersBeside(gdk_x11_display_get_xdisplay(gdk_display_get_default()));
  gtkReady = true;
}

void runTrayLoop(const std::string& iconFile, const std::string& tooltip,
                 const std::vector<std::string>& items, std::function<void(int)> clicked) {
  onClick = std::move(clicked);
  {
    std::unique_lock lock(endMu);
    if (!ended && gtkReady) gtkRunning = true;
    if (!gtkRunning) {
      endCv.wait(lock, [] { return ended; });
      return;
    }
  }
  AppIndicator* indicator = app_indicator_new("BrevantoRemote", iconFile.c_str(),
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, tooltip.c_str());
  GtkWidget* menu = gtk_menu_new();
  for (std::size_t i = 0; i < items.size(); ++i) {
    GtkWidget* item = items[i].empty() ? gtk_separator_menu_item_new()
                                       : gtk_menu_item_new_with_label(items[i].c_str());
    if (!items[i].empty())
      g_signal_connect(item, "activate", G_CALLBACK(activated), GINT_TO_POINTER(i));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  gtk_main();
}

void endTrayLoop() {
  std::lock_guard lock(endMu);
  if (ended) return;
  ended = true;
  if (gtkRunning)
    g_idle_add(quitLoop, nullptr);  // the loop's own thread stops it
  else
    endCv.notify_all();
}

}  // namespace platform
