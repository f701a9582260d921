// Keyboard capture on X11: passive grabs of the system combinations (system_keys.cpp) on each
// physical keyboard. Grabs on the slave devices rather than on the desktop's master keyboard leave
// the XTEST devices alone, so injected keys, the technician's among them, always pass.
//
// The grabs exist only while the capture is on and the interface window has the keyboard: a
// grabbed key cannot be handed back to the desktop afterwards (a slave's event replayed past its
// grab never reaches the master keyboard the applications read), so the window is followed
// instead: the window manager's active window, and the focus and title of the window found. A
// taken press keeps its keyboard grabbed until that key is released, and every key of that
// keyboard meanwhile (the E of Windows+E, Alt let go before Tab) comes here too, so all of them
// go to the page, which has not seen them either.
#include "platform/key_capture.hpp"
#include "platform/linux/system_keys.hpp"
#include "platform/linux/x11_display.hpp"
#include "platform/platform.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace platform {

namespace {

using x11::KeyGrab;

// A server that has not answered a grab in this long is not going to soon; the switch does not
// hold the page's request up for longer.
constexpr auto settleLimit = std::chrono::seconds(1);

x11::KeyboardMap keyboardMap(Display* d) {
  x11::KeyboardMap map;
  int lo = 0, hi = 0;
  XDisplayKeycodes(d, &lo, &hi);
  std::map<unsigned long, std::vector<int>> codes;
  for (int kc = lo; kc <= hi; ++kc)
    if (KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(kc), 0, 0))
      codes[sym].push_back(kc);
  map.keycodes.assign(codes.begin(), codes.end());
  if (XModifierKeymap* mods = XGetModifierMapping(d)) {
    for (int bit = 0; bit < x11::modifierCount; ++bit)
      for (int i = 0; i < mods->max_keypermod; ++i)
        if (KeyCode kc = mods->modifiermap[bit * mods->max_keypermod + i])
          map.modifiers[static_cast<std::size_t>(bit)].push_back(XkbKeycodeToKeysym(d, kc, 0, 0));
    XFreeModifiermap(mods);
  }
  return map;
}

std::vector<int> keyboards(Display* d) {
  std::vector<x11::InputDevice> devices;
  int count = 0;
  XIDeviceInfo* all = XIQueryDevice(d, XIAllDevices, &count);
  for (int i = 0; i < count; ++i)
    devices.push_back(
        {all[i].deviceid, all[i].use == XISlaveKeyboard, all[i].name ? all[i].name : ""});
  if (all) XIFreeDeviceInfo(all);
  return x11::physicalKeyboards(devices);
}

std::string windowTitle(Display* d, Window w) {
  static const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  static const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  std::string title;
  Atom type;
  int format;
  unsigned long n, left;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, netName, 0, 200, False, utf8, &type, &format, &n, &left, &data) ==
          Success &&
      data && format == 8)
    title.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) title = name;
    if (name) XFree(name);
  }
  return title;
}

// The interface window when it has the keyboard: the focused window, or the window under the
// pointer when the focus follows it, or the first of the windows that hold it with the page's
// title. None when another window has the keyboard.
Window interfaceInFront(Display* d) {
  Window w = None;
  int revert;
  XGetInputFocus(d, &w, &revert);
  const Window root = DefaultRootWindow(d);
  if (w == PointerRoot) {
    Window r, child = None;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(d, root, &r, &child, &rx, &ry, &wx, &wy, &mask);
    w = child;
  }
  while (w != None && w != root) {
    if (windowTitle(d, w).find("Acesso Remoto") != std::string::npos) return w;
    Window r, parent = None, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n)) return None;
    if (children) XFree(children);
    w = parent;
  }
  return None;
}

std::vector<XIGrabModifiers> modifiersOf(const KeyGrab& g) {
  std::vector<XIGrabModifiers> mods;
  for (unsigned m : g.modifiers) mods.push_back({static_cast<int>(m), 0});
  return mods;
}

class Capture {
 public:
  Capture(std::function<void(const KeyEvent&)> taken, std::function<void(const std::string&)> note)
      : taken_(std::move(taken)), note_(std::move(note)) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread([this] { run(); }).detach();
  }

  // Waits (a little, at most) until the grabs are as asked, so that the capture is in place, or
  // gone, when the page's request is answered. Each switch on looks at the window in front again.
  void set(bool on) {
    std::unique_lock lock(mu_);
    if (!on && !on_ && applied_ == asked_) return;
    on_ = on;
    const long ask = ++asked_;
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    settled_.wait_for(lock, settleLimit, [&] { return applied_ >= ask; });
  }

 private:
  void run() {
    nameThisThread("teclado");
    auto dpy = x11::openDisplay();
    int event, error, major = 2, minor = 0;
    if (!dpy || !XQueryExtension(dpy.get(), "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(dpy.get(), &major, &minor) != Success) {
      if (dpy) note_("XInput 2 indisponível");
      // Nothing to wait for, ever.
      std::lock_guard lock(mu_);
      applied_ = std::numeric_limits<long>::max();
      settled_.notify_all();
      return;
    }
    Display* d = dpy.get();
    const Window root = DefaultRootWindow(d);
    activeWindow_ = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    wmName_ = XInternAtom(d, "_NET_WM_NAME", False);
    // A keyboard plugged in while the keys are grabbed is grabbed too.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, sizeof bits, bits};
    XISelectEvents(d, root, &mask, 1);
    // The window manager names the window in front on the root window.
    XSelectInput(d, root, PropertyChangeMask);

    for (;;) {
      bool on;
      long asked;
      {
        std::lock_guard lock(mu_);
        on = on_;
        asked = asked_;
      }
      follow(d, on);
      {
        std::lock_guard lock(mu_);
        applied_ = asked;
      }
      settled_.notify_all();
      while (XPending(d)) {
        XEvent ev;
        XNextEvent(d, &ev);
        const Atom changed = ev.type == PropertyNotify ? ev.xproperty.atom : None;
        if (ev.type == FocusIn || ev.type == FocusOut || changed == activeWindow_ ||
            changed == wmName_ || changed == XA_WM_NAME) {
          follow(d, on);
          continue;
        }
        XGenericEventCookie& cookie = ev.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != opcode_ ||
            !XGetEventData(d, &cookie))
          continue;
        if (cookie.evtype == XI_HierarchyChanged) {
          const auto* h = static_cast<const XIHierarchyEvent*>(cookie.data);
          if (grabbed_ && (h->flags & (XISlaveAdded | XISlaveAttached))) {
            ungrab(d);
            grab(d);
          }
        } else if (cookie.evtype == XI_KeyPress || cookie.evtype == XI_KeyRelease) {
          // Only a grab brings keys here: a taken combination, or a key while one is held.
          const auto& e = *static_cast<const XIDeviceEvent*>(cookie.data);
          const KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(e.detail), 0, 0);
          if (auto k = x11::keyEventFor(sym, e.evtype == XI_KeyPress)) taken_(*k);
        }
        XFreeEventData(d, &cookie);
      }
      XFlush(d);
      pollfd p[2] = {{wake_, POLLIN, 0}, {ConnectionNumber(d), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
      std::uint64_t n;
      if (p[0].revents) (void)!::read(wake_, &n, sizeof n);
    }
  }

  // Grabs while the capture is on and the interface window is in front, and watches the last
  // interface window found (its focus and title) for it to go or come back.
  void follow(Display* d, bool on) {
    const Window front = on ? interfaceInFront(d) : None;
    if (front != None && front != watched_) {
      if (watched_ != None) XSelectInput(d, watched_, NoEventMask);
      XSelectInput(d, front, FocusChangeMask | PropertyChangeMask);
      watched_ = front;
    }
    const bool want = front != None;
    if (want != grabbed_) {
      want ? grab(d) : ungrab(d);
      grabbed_ = want;
    }
    XSync(d, False);
  }

  void grab(Display* d) {
    grabs_ = x11::systemKeyGrabs(keyboardMap(d));
    devices_ = keyboards(d);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
    for (int dev : devices_) {
      XIEventMask mask{dev, sizeof bits, bits};
      for (const KeyGrab& g : grabs_) {
        auto mods = modifiersOf(g);
        const int refused =
            XIGrabKeycode(d, dev, g.keycode, DefaultRootWindow(d), XIGrabModeAsync, XIGrabModeAsync,
                          False, &mask, static_cast<int>(mods.size()), mods.data());
        // Another client (the window manager, most likely) holds some of these states. Told once:
        // the page switches the capture on at every focus.
        if (refused > 0 && told_.insert(g.keycode).second)
          note_("tecla " + std::to_string(g.keycode) + " já tomada por outro programa em " +
                std::to_string(refused) + " de " + std::to_string(mods.size()) +
                " combinações de modificadores");
      }
    }
  }

  void ungrab(Display* d) {
    for (int dev : devices_)
      for (const KeyGrab& g : grabs_) {
        auto mods = modifiersOf(g);
        XIUngrabKeycode(d, dev, g.keycode, DefaultRootWindow(d), static_cast<int>(mods.size()),
                        mods.data());
      }
    devices_.clear();
    grabs_.clear();
  }

  std::function<void(const KeyEvent&)> taken_;
  std::function<void(const std::string&)> note_;
  std::mutex mu_;
  std::condition_variable settled_;
  bool on_ = false;               // under mu_
  long asked_ = 0, applied_ = 0;  // under mu_: switches asked for and put in place
  int wake_ = -1;
  int opcode_ = 0;
  // The capture thread's own.
  Atom activeWindow_ = None, wmName_ = None;
  Window watched_ = None;  // the last interface window found in front
  bool grabbed_ = false;
  std::vector<KeyGrab> grabs_;
  std::vector<int> devices_;
  std::set<int> told_;  // keycodes whose refused grab is in the log
};

}  // namespace

void captureSystemKeys(bool on, std::function<void(const KeyEvent&)> taken,
                       std::function<void(const std::string&)> note) {
  static std::mutex mu;
  static Capture* capture = nullptr;  // lives as long as the process; X drops its grabs at the end
  std::lock_guard lock(mu);
  if (!capture) {
    if (!on) return;
    capture = new Capture(
        std::move(taken), note ? std::move(note) : [](const std::string&) {});
  }
  capture->set(on);
}

}  // namespace platform
