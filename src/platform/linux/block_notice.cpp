#include "platform/linux/block_notice.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace platform {

namespace {

// Override-redirect popups: no window manager decorates, moves or lowers them, and they stay
// above ordinary windows. A monitor added during the block gets no notice of its own; the ones
// there at the start keep theirs.
void showOn(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_title(GTK_WINDOW(window), blockNoticeText);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
  GtkWidget* label = gtk_label_new(nullptr);
  gchar* markup = g_markup_printf_escaped(
      "<span size='x-large' weight='bold' foreground='#1a1a1a'>%s</span>", blockNoticeText);
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_widget_set_margin_start(label, 24);
  gtk_widget_set_margin_end(label, 24);
  gtk_widget_set_margin_top(label, 14);
  gtk_widget_set_margin_bottom(label, 14);
  // The warning colour of the program's own banner.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #f5b83d; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_container_add(GTK_CONTAINER(window), label);
  int width = 0, height = 0;
  gtk_widget_show_all(window);
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  gtk_window_move(GTK_WINDOW(window), area.x + (area.width - width) / 2, area.y + 24);
}

}  // namespace

BlockNotice::BlockNotice() {
  if (!gtk_init_check(nullptr, nullptr)) return;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    showOn(gdk_display_get_monitor(display, i));
  gdk_display_flush(display);
  fd_ = ConnectionNumber(gdk_x11_display_get_xdisplay(display));
  pump();
}

void BlockNotice::pump() {
  if (fd_ < 0) return;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace platform
