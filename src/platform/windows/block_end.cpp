#include "platform/windows/block_end.hpp"

namespace platform::win {

bool BlockEnd::endedBy(HookedDevice device, unsigned flags) {
  const unsigned injected =
      device == HookedDevice::keyboard ? keyEventInjected : mouseEventInjected;
  if (ended_ || (flags & injected) != 0) return false;
  ended_ = true;
  return true;
}

}  // namespace platform::win
