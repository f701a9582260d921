/* A Wayland client with a known picture that records what reaches it, for
 * tests/e2e/wayland-session.test.mjs (the Wayland sibling of tests/lib/x-client.mjs): a
 * fullscreen GTK window of four coloured quadrants. Every line on stdout is one JSON object:
 *   {"ev":"mapped","width":W,"height":H}
 *   {"ev":"click","button":B,"x":X,"y":Y}     B as GTK numbers it (1 main), X Y in the window
 *   {"ev":"key","keyval":K,"code":C}          each key press, C the hardware (XKB) keycode
 *   {"ev":"text","text":"..."}                everything typed so far, after each change
 *   {"ev":"paste","text":"..."}               what Ctrl+V read from the clipboard
 *   {"ev":"copied"}                           the files of --copy-files are on the clipboard
 * `--copy-files URI...` (the last option) puts those files on the clipboard as a file manager's
 * copy does, once the window has the keyboard focus (Wayland takes a selection only from it).
 * Typed characters go through GTK's input method (dead keys compose as in any GTK program).
 *
 * For bench/wayland, as bench/latency's X painter: `--probe X Y SIZE` draws a square there that
 * takes the next of four colours at each button press, and `--busy` moves a striped box across
 * the top of the window 30 times a second. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>

static const double quadrants[4][3] = {
    {229 / 255.0, 57 / 255.0, 53 / 255.0},   /* top left */
    {67 / 255.0, 160 / 255.0, 71 / 255.0},   /* top right */
    {30 / 255.0, 136 / 255.0, 229 / 255.0},  /* bottom left */
    {253 / 255.0, 216 / 255.0, 53 / 255.0},  /* bottom right */
};

static GtkIMContext *im;
static int probeX = -1, probeY = -1, probeSize = 0, probeColour = 0;
static gboolean busy = FALSE;
static char **copyUris = NULL;
static int copyCount = 0;
static gint64 busyStep = 0;
static GString *typed;

static void emit(const char *ev, const char *fmt, ...) G_GNUC_PRINTF(2, 3);
static void emit(const char *ev, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  gchar *rest = g_strdup_vprintf(fmt, ap);
  va_end(ap);
  printf("{\"ev\":\"%s\"%s%s}\n", ev, *rest ? "," : "", rest);
  fflush(stdout);
  g_free(rest);
}

/* A JSON string of UTF-8 text. */
static gchar *quoted(const char *s) {
  GString *out = g_string_new("\"");
  for (const unsigned char *p = (const unsigned char *)s; *p; p++) {
    if (*p == '"' || *p == '\\')
      g_string_append_printf(out, "\\%c", *p);
    else if (*p < 0x20)
      g_string_append_printf(out, "\\u%04x", *p);
    else
      g_string_append_c(out, (char)*p);
  }
  g_string_append_c(out, '"');
  return g_string_free(out, FALSE);
}

static void emitText(const char *ev, const char *text) {
  gchar *q = quoted(text);
  emit(ev, "\"text\":%s", q);
  g_free(q);
}

static gboolean onDraw(GtkWidget *w, cairo_t *cr, gpointer u) {
  (void)u;
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  for (int i = 0; i < 4; i++) {
    cairo_set_source_rgb(cr, quadrants[i][0], quadrants[i][1], quadrants[i][2]);
    cairo_rectangle(cr, (i % 2) * width / 2, (i / 2) * height / 2, width / 2 + 1, height / 2 + 1);
    cairo_fill(cr);
  }
  if (busy) {
    const int boxW = 320, boxH = 200, x = (int)((busyStep * 8) % (width > boxW ? width - boxW : 1));
    for (int i = 0; i < boxH; i += 10) {
      cairo_set_source_rgb(cr, ((busyStep + i) % 7) / 7.0, (i % 30) / 30.0, 0.5);
      cairo_rectangle(cr, x, i, boxW, 10);
      cairo_fill(cr);
    }
  }
  if (probeSize > 0) {
    const double *c = quadrants[probeColour % 4];
    cairo_set_source_rgb(cr, c[2], c[0], c[1]);  /* the quadrant colours, channels turned */
    cairo_rectangle(cr, probeX, probeY, probeSize, probeSize);
    cairo_fill(cr);
  }
  return TRUE;
}

static gboolean onTick(GtkWidget *w, GdkFrameClock *clock, gpointer u) {
  (void)u;
  static gint64 next = 0;
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (now >= next) {
    next = now + 1000000 / 30;
    busyStep++;
    gtk_widget_queue_draw(w);
  }
  return G_SOURCE_CONTINUE;
}

static void onCommit(GtkIMContext *c, const char *s, gpointer u) {
  (void)c;
  (void)u;
  g_string_append(typed, s);
  emitText("text", typed->str);
}

static void onPasted(GtkClipboard *c, const char *text, gpointer u) {
  (void)c;
  (void)u;
  if (!text) text = "";
  emitText("paste", text);
  g_string_append(typed, text);
  emitText("text", typed->str);
}

static gboolean onKey(GtkWidget *w, GdkEventKey *e, gpointer u) {
  (void)u;
  if (e->type == GDK_KEY_PRESS) {
    emit("key", "\"keyval\":%u,\"code\":%u", e->keyval, e->hardware_keycode);
    if ((e->state & GDK_CONTROL_MASK) && (e->keyval == GDK_KEY_v || e->keyval == GDK_KEY_V)) {
      gtk_clipboard_request_text(gtk_widget_get_clipboard(w, GDK_SELECTION_CLIPBOARD), onPasted, NULL);
      return TRUE;
    }
  }
  if (e->state & GDK_CONTROL_MASK) return TRUE;
  gtk_im_context_filter_keypress(im, e);
  return TRUE;
}

static gboolean onButton(GtkWidget *w, GdkEventButton *e, gpointer u) {
  (void)u;
  if (e->type == GDK_BUTTON_PRESS) {
    gtk_widget_grab_focus(w);
    emit("click", "\"button\":%u,\"x\":%.1f,\"y\":%.1f", e->button, e->x, e->y);
    if (probeSize > 0) {
      probeColour++;
      gtk_widget_queue_draw(w);
    }
  }
  return TRUE;
}

/* A file manager's copy: its own type, which says copy or cut, and the plain URI list. */
static void giveCopied(GtkClipboard *c, GtkSelectionData *data, guint info, gpointer u) {
  (void)c;
  (void)u;
  GString *s = g_string_new(info == 0 ? "copy" : "");
  for (int i = 0; i < copyCount; i++) {
    if (info == 0) g_string_append_c(s, '\n');
    g_string_append(s, copyUris[i]);
    if (info == 1) g_string_append(s, "\r\n");
  }
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar *)s->str, (gint)s->len);
  g_string_free(s, TRUE);
}

static gboolean onFocus(GtkWidget *w, GdkEventFocus *e, gpointer u) {
  (void)e;
  (void)u;
  static gboolean done = FALSE;
  if (copyCount > 0 && !done) {
    done = TRUE;
    static const GtkTargetEntry targets[] = {{"x-special/gnome-copied-files", 0, 0}, {"text/uri-list", 0, 1}};
    gtk_clipboard_set_with_data(gtk_widget_get_clipboard(w, GDK_SELECTION_CLIPBOARD), targets, 2, giveCopied,
                                NULL, NULL);
    emit("copied", "%s", "");
  }
  return FALSE;
}

static gboolean onConfigure(GtkWidget *w, GdkEventConfigure *e, gpointer u) {
  (void)w;
  (void)u;
  static int lastW = 0, lastH = 0;
  if (e->width != lastW || e->height != lastH) {
    lastW = e->width;
    lastH = e->height;
    emit("mapped", "\"width\":%d,\"height\":%d", e->width, e->height);
  }
  return FALSE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--busy")) busy = TRUE;
    if (!strcmp(argv[i], "--copy-files")) {
      copyUris = argv + i + 1;
      copyCount = argc - i - 1;
      break;
    }
    if (!strcmp(argv[i], "--probe") && i + 3 < argc) {
      probeX = atoi(argv[i + 1]);
      probeY = atoi(argv[i + 2]);
      probeSize = atoi(argv[i + 3]);
      i += 3;
    }
  }
  typed = g_string_new("");
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "cliente-wayland");
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  GtkWidget *area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area, TRUE);
  gtk_widget_add_events(area, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  im = gtk_im_context_simple_new();
  g_signal_connect(im, "commit", G_CALLBACK(onCommit), NULL);
  g_signal_connect(area, "draw", G_CALLBACK(onDraw), NULL);
  g_signal_connect(area, "key-press-event", G_CALLBACK(onKey), NULL);
  g_signal_connect(area, "button-press-event", G_CALLBACK(onButton), NULL);
  g_signal_connect(win, "configure-event", G_CALLBACK(onConfigure), NULL);
  g_signal_connect(win, "focus-in-event", G_CALLBACK(onFocus), NULL);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(win), area);
  if (busy) gtk_widget_add_tick_callback(area, onTick, NULL, NULL);
  gtk_window_fullscreen(GTK_WINDOW(win));
  gtk_widget_show_all(win);
  gtk_im_context_set_client_window(im, gtk_widget_get_window(area));
  gtk_im_context_focus_in(im);
  gtk_widget_grab_focus(area);
  gtk_main();
  return 0;
}
