// Blocking the local keyboard and mouse at the technician's request.
#include "core/app.hpp"
#include "host/host_session.hpp"
#include "host/input_block.hpp"
#include "platform/platform.hpp"

void HostSession::setBlocked(bool on) {
  if (on && !(Admin && platform::isElevated())) {
    sendCtl({{"t", "msg"}, {"text", "Para bloquear as entradas, o programa remoto precisa estar como administrador."}});
    return;
  }
  if (blockInput(on)) {
    sendCtl({{"t", "msg"}, {"text", "O Windows não permitiu bloquear as entradas."}});
    return;
  }
  Blocked.store(on);
  // close releases the block only if it sees `Blocked`; when it ran meanwhile, `done` is already
  // up and the release is ours to make, so that no block outlives its session.
  if (on && done.load()) {
    blockInput(false);
    return;
  }
  sendCtl({{"t", "blocked"}, {"on", on}});
  app.broadcastState();
}
