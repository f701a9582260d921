#pragma once
// The monitors a portal remote desktop session shares, as the results of its Start describe them
// ("streams", a(ua{sv}): each stream's PipeWire node with its "position" and "size" in logical
// pixels). Pure decoding, so that it is tested on a written-out answer.
#include "platform/linux/display_config.hpp"

#include <glib.h>

#include <cstdint>
#include <vector>

namespace platform::wayland {

struct PortalStream {
  std::uint32_t node = 0;
  Monitor monitor;  // no connector: the portal records what the user chose
  friend bool operator==(const PortalStream&, const PortalStream&) = default;
};

// In the portal's order; a stream that says no position is at the desktop's corner, one that
// says no size has an empty rectangle (the picture still comes; the pointer cannot be placed on
// it). `results` is the a{sv} of the Response; nothing when it has no streams.
std::vector<PortalStream> streamsFromStart(GVariant* results);

}  // namespace platform::wayland
