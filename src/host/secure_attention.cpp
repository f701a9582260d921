// Ctrl+Alt+Del from the technician's bar: raised by the system where it keeps the combination to
// itself, pressed as ordinary keys where it does not; either way the page hears whether it went.
#include "host/control_messages.hpp"
#include "host/host_session.hpp"
#include "platform/secure_attention.hpp"

namespace {

// Windows virtual-key codes; Delete is one of the keys Windows calls extended.
constexpr int vkControl = 0x11, vkMenu = 0x12, vkDelete = 0x2E;

}  // namespace

void HostSession::secureAttention() {
  auto raised = platform::secureAttention();
  if (!raised.ok()) {
    sendCtl({{"t", control::out::secureAttention}, {"ok", false}, {"text", raised.error()}});
    return;
  }
  if (*raised == platform::SecureAttention::asKeys) {
    input.key(vkControl, false, true);
    input.key(vkMenu, false, true);
    input.key(vkDelete, true, true);
    input.key(vkDelete, true, false);
    input.key(vkMenu, false, false);
    input.key(vkControl, false, false);
  }
  sendCtl({{"t", control::out::secureAttention}, {"ok", true}});
}
