// Blocking the local keyboard and mouse at the technician's request.
#include "core/app.hpp"
#include "host/control_messages.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"
#include "host/input_block.hpp"
#include "platform/platform.hpp"
#include "platform/system_words.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The local user ended the block from the keyboard: each session that held it reports the end as
// its own release would, to its technician and to the local interface.
void releasedLocally(Host& host) {
  for (const auto& session : host.all())
    if (session->Blocked.exchange(false)) {
      session->sendCtl({{"t", control::out::blocked}, {"on", false}});
      session->remember(historykind::inputReleased, {{"local", true}});
    }
  host.app().broadcastState();
}

bool blockedByAnother(Host& host, const HostSession& self) {
  for (const auto& session : host.all())
    if (session.get() != &self && session->Blocked.load()) return true;
  return false;
}

}  // namespace

void HostSession::setBlocked(bool on) {
  if (on && !(Admin && platform::isElevated())) {
    sendCtl({{"t", control::out::notice},
             {"text",
              "Para bloquear as entradas, o programa remoto precisa estar como administrador."}});
    return;
  }
  // Another technician's block is theirs to end, unless this one was granted admin; the local
  // keyboard combination always ends it.
  if (!on && !Admin && !Blocked.load() && blockedByAnother(host, *this)) {
    sendCtl({{"t", control::out::blocked}, {"on", true}});
    return;
  }
  // The local user may end the block before `Blocked` says it holds; `endedLocally` is raised
  // before the sessions are looked at, so one of the two sides sees the other.
  auto endedLocally = std::make_shared<std::atomic<bool>>(false);
  if (!blockInput(on, [&host = host, endedLocally] {
         endedLocally->store(true);
         releasedLocally(host);
       }).ok()) {
    sendCtl(
        {{"t", control::out::notice}, {"text", platform::systemText("O Windows não permitiu bloquear as entradas.",
                                       "O sistema não permitiu bloquear as entradas.")}});
    return;
  }
  const bool was = Blocked.exchange(on);
  // close releases the block only if it sees `Blocked`; when it ran meanwhile, `done` is already
  // up and the release is ours to make, so that no block outlives its session.
  if (on && done.load()) {
    (void)blockInput(false);  // a release always succeeds
    return;
  }
  if (on && endedLocally->load()) {
    Blocked.store(false);
    on = false;
  }
  sendCtl({{"t", control::out::blocked}, {"on", on}});
  // A request that changes nothing (a block asked again) is no new event.
  if (on != was) remember(on ? historykind::inputBlocked : historykind::inputReleased);
  host.app().broadcastState();
}
