// The guardian of an input block: the process that takes the physical keyboards and pointers
// from the desktop and gives them back. It is this same executable, started by blockInput with
// one end of a socket pair; it gives the devices back as soon as that socket closes, which the
// kernel does for a program that ends in any way, kill -9 included. A block held inside the
// program itself would outlive such an end, leaving the user without keyboard and mouse. The
// program's own executable rather than a helper file beside it: the installed copy is that one
// file, and /proc/self/exe finds it even after it was replaced. Starting it and floating two
// devices took 12-30 ms on a busy 2-core machine, giving them back 3-7 ms: a block is rare enough
// for a process of its own.
//
// A device is taken by floating it (detaching it from its master): the desktop, which reads only
// the masters, stops receiving it, while its raw key events still reach this process, which
// watches for Ctrl+Alt+Del so that the local user can always end the block.
#include "platform/input_block.hpp"
#include "platform/linux/block_notice.hpp"
#include "platform/linux/release_combo.hpp"
#include "platform/linux/x11_display.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

bool physicalSlave(const XIDeviceInfo& dev) {
  // The XTEST slaves carry synthetic input, the technician's included; the server refuses to
  // detach them anyway.
  return (dev.use == XISlavePointer || dev.use == XISlaveKeyboard) &&
         !(dev.name && std::strstr(dev.name, "XTEST"));
}

bool changeHierarchy(Display* d, XIAnyHierarchyChangeInfo& change) {
  x11::clearError();
  XIChangeHierarchy(d, &change, 1);
  XSync(d, False);
  return x11::lastError() == 0;
}

// The physical devices this block floated, with the master each one fed.
class FloatedDevices {
 public:
  explicit FloatedDevices(Display* d) : d_(d) {}

  // Floats every physical device attached now. All or nothing: on a refusal the devices floated
  // by this call are attached again and the result is false.
  bool takeAttached() {
    int count = 0;
    XIDeviceInfo* all = XIQueryDevice(d_, XIAllDevices, &count);
    if (!all) return false;
    std::vector<Device> taken;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
      if (!physicalSlave(all[i])) continue;
      XIAnyHierarchyChangeInfo c{};
      c.detach.type = XIDetachSlave;
      c.detach.deviceid = all[i].deviceid;
      if (changeHierarchy(d_, c))
        taken.push_back({all[i].deviceid, all[i].attachment, all[i].use == XISlaveKeyboard});
      else
        ok = false;
    }
    XIFreeDeviceInfo(all);
    if (!ok) {
      attach(taken);
      return false;
    }
    devices_.insert(devices_.end(), taken.begin(), taken.end());
    return true;
  }

  // Attaches every device this block floated, that is still there and still floating, to its
  // former master, or to a master of its kind when that one has been removed meanwhile.
  void giveBack() {
    attach(devices_);
    devices_.clear();
  }

  bool isKeyboard(int id) const {
    for (const auto& dev : devices_)
      if (dev.id == id) return dev.keyboard;
    return false;
  }

 private:
  struct Device {
    int id;
    int master;
    bool keyboard;
  };

  void attach(const std::vector<Device>& devices) {
    int count = 0;
    XIDeviceInfo* all = XIQueryDevice(d_, XIAllDevices, &count);
    if (!all) return;
    auto find = [&](int id) -> const XIDeviceInfo* {
      for (int i = 0; i < count; ++i)
        if (all[i].deviceid == id) return &all[i];
      return nullptr;
    };
    for (const auto& dev : devices) {
      const XIDeviceInfo* now = find(dev.id);
      if (!now || now->use != XIFloatingSlave) continue;
      const int kind = dev.keyboard ? XIMasterKeyboard : XIMasterPointer;
      int master = 0;
      if (const XIDeviceInfo* former = find(dev.master); former && former->use == kind)
        master = dev.master;
      for (int i = 0; i < count && !master; ++i)
        if (all[i].use == kind) master = all[i].deviceid;
      if (!master) continue;
      XIAnyHierarchyChangeInfo c{};
      c.attach.type = XIAttachSlave;
      c.attach.deviceid = dev.id;
      c.attach.new_master = master;
      changeHierarchy(d_, c);
    }
    XIFreeDeviceInfo(all);
  }

  Display* d_;
  std::vector<Device> devices_;
};

void tell(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int runInputBlockGuard(int argc, char** argv) {
  if (argc < 3) return 2;
  const int program = std::atoi(argv[2]);
  // Nothing of the program but the socket: a descriptor kept open here would hold a file,
  // a listening port or a pipe's end for as long as the block lasts.
  ::close_range(static_cast<unsigned>(program) + 1, ~0U, 0);
  // Interrupts from a terminal or its hang-up must not end the guardian before it gives the
  // devices back (it also runs in a session of its own); a stop request gives them back first.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, nullptr);
  const int stop = ::signalfd(-1, &term, SFD_CLOEXEC);

  auto dpy = x11::openDisplay();
  if (!dpy) {
    tell(program, "-sem tela");
    return 1;
  }
  Display* d = dpy.get();
  int opcode, event, error, major = 2, minor = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(d, &major, &minor) != Success) {
    tell(program, "-XInput 2 indisponível");
    return 1;
  }
  // Raw key events come from every device, floating ones included, whatever has the focus;
  // hierarchy events tell of a device plugged in or attached again while the block holds.
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XISetMask(bits, XI_HierarchyChanged);
  XIEventMask mask{XIAllDevices, sizeof bits, bits};
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);

  FloatedDevices devices(d);
  if (!devices.takeAttached()) {
    tell(program, "-o servidor X recusou desligar um dispositivo da área de trabalho");
    return 1;
  }
  tell(program, "+");
  BlockNotice notice;

  ReleaseCombo combo;
  for (;;) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      XGenericEventCookie& cookie = ev.xcookie;
      if (cookie.type != GenericEvent || cookie.extension != opcode || !XGetEventData(d, &cookie))
        continue;
      bool released = false;
      if (cookie.evtype == XI_HierarchyChanged) {
        const auto* h = static_cast<const XIHierarchyEvent*>(cookie.data);
        // A keyboard or mouse plugged in meanwhile would reach the desktop: it is taken too. A
        // refusal leaves the block as it was.
        if (h->flags & (XISlaveAdded | XISlaveAttached)) devices.takeAttached();
      } else {
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        if (raw->deviceid == raw->sourceid && devices.isKeyboard(raw->deviceid)) {
          const KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(raw->detail), 0, 0);
          released = combo.key(raw->deviceid, raw->detail, sym, cookie.evtype == XI_RawKeyPress);
        }
      }
      XFreeEventData(d, &cookie);
      if (released) {
        devices.giveBack();
        tell(program, "k");
        return 0;
      }
    }
    notice.pump();
    // A missing descriptor (-1) is one poll skips.
    pollfd p[4] = {{program, POLLIN, 0},
                   {ConnectionNumber(d), POLLIN, 0},
                   {stop, POLLIN, 0},
                   {notice.fd(), POLLIN, 0}};
    if (::poll(p, 4, -1) < 0 && errno != EINTR) break;
    // The program's end of the socket has nothing to say: readable means it released the block
    // or is gone.
    if (p[0].revents || p[2].revents) break;
  }
  devices.giveBack();
  return 0;
}

}  // namespace platform
