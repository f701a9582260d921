// What a file manager does on Ctrl+C: owns the X CLIPBOARD and hands out the copied files as
// x-special/gnome-copied-files ("copy", then one URI a line), listing it in TARGETS and refusing
// every other target. The URIs
// are its arguments, as given. Prints "copied" once it owns the selection; runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom target = XInternAtom(d, "x-special/gnome-copied-files", False);
  const Atom targets = XInternAtom(d, "TARGETS", False);
  std::string list = "copy";
  for (int i = 1; i < argc; ++i) list += std::string("\n") + argv[i];
  XSetSelectionOwner(d, clipboard, win, CurrentTime);
  if (XGetSelectionOwner(d, clipboard) != win) return 1;
  std::puts("copied");
  std::fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != SelectionRequest) continue;
    const XSelectionRequestEvent& rq = ev.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = rq.requestor;
    reply.xselection.selection = rq.selection;
    reply.xselection.target = rq.target;
    reply.xselection.time = rq.time;
    reply.xselection.property = None;
    if (rq.target == targets) {
      const Atom offered[] = {targets, target};
      XChangeProperty(d, rq.requestor, rq.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      reply.xselection.property = rq.property;
    } else if (rq.target == target) {
      XChangeProperty(d, rq.requestor, rq.property, target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()),
                      static_cast<int>(list.size()));
      reply.xselection.property = rq.property;
    }
    XSendEvent(d, rq.requestor, False, 0, &reply);
    XFlush(d);
  }
}
