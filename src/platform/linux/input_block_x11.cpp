// On X11 the physical devices are the slave pointers and keyboards of XInput 2, except the XTEST
// ones through which synthetic input arrives. Disabling them (the "Device Enabled" property, as
// `xinput disable` does) stops local input; the devices this process disabled are enabled again
// on release. Unlike a blocked Windows desktop, a block outlives a process killed while holding
// it: the session's close releases it, and nothing else can.
#include "platform/input_block.hpp"
#include "platform/linux/x11_display.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include <cstring>
#include <vector>

namespace platform {

namespace {

struct BlockState {
  x11::DisplayPtr dpy;
  std::vector<int> disabled;  // devices this process turned off
};

thread_local BlockState st;

Display* display() {
  if (!st.dpy) st.dpy = x11::openDisplay();
  return st.dpy.get();
}

bool setEnabled(Display* d, Atom prop, int device, bool on) {
  unsigned char value = on ? 1 : 0;
  x11::clearError();
  XIChangeProperty(d, device, prop, XA_INTEGER, 8, PropModeReplace, &value, 1);
  XSync(d, False);
  return x11::lastError() == 0;
}

}  // namespace

std::optional<std::string> blockInput(bool on) {
  Display* d = display();
  if (!on) {
    if (d) {
      Atom prop = XInternAtom(d, "Device Enabled", False);
      for (int id : st.disabled) setEnabled(d, prop, id, true);
    }
    st.disabled.clear();
    return std::nullopt;
  }
  if (!d) return "sem tela";
  int opcode, event, error, major = 2, minor = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(d, &major, &minor) != Success)
    return "XInput 2 indisponível";
  Atom prop = XInternAtom(d, "Device Enabled", False);
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count);
  if (!devices) return "dispositivos de entrada ilegíveis";
  std::vector<int> turnedOff;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    const XIDeviceInfo& dev = devices[i];
    const bool physical = (dev.use == XISlavePointer || dev.use == XISlaveKeyboard) &&
                          !(dev.name && std::strstr(dev.name, "XTEST"));
    if (!physical || !dev.enabled) continue;
    if (setEnabled(d, prop, dev.deviceid, false))
      turnedOff.push_back(dev.deviceid);
    else
      ok = false;
  }
  XIFreeDeviceInfo(devices);
  if (!ok) {
    // All or nothing: a half-blocked desktop would only confuse the user.
    for (int id : turnedOff) setEnabled(d, prop, id, true);
    return "o servidor X recusou desativar um dispositivo";
  }
  st.disabled.insert(st.disabled.end(), turnedOff.begin(), turnedOff.end());
  return std::nullopt;
}

}  // namespace platform
