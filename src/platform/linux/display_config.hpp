#pragma once
// Monitors and their places on the desktop, as org.gnome.Mutter.DisplayConfig.GetCurrentState
// describes them. Pure decoding, so that it is tested on a written-out answer.
#include "platform/rect.hpp"

#include <glib.h>

#include <string>
#include <vector>

namespace platform::wayland {

struct Monitor {
  std::string connector;  // what ScreenCast.RecordMonitor takes ("Meta-0", "HDMI-1")
  Rect rect;              // on the desktop, in the logical pixels pointer motion is given in
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitors that show part of the desktop, the primary one first, then in the order mutter
// lists them. `state` is the whole reply, of type (ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}).
// A monitor's size is its current mode's, divided by the scale when the layout is logical
// (mutter's default) and turned for a rotation of a quarter or three.
std::vector<Monitor> monitorsFromState(GVariant* state);

}  // namespace platform::wayland
