// Taking up a technician's offer: the grant, the answer, and the session that lives on from it.
#include "core/app.hpp"
#include "core/build.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"
#include "rtc/peer_connection.hpp"
#include "signal/messenger.hpp"

#include <chrono>

namespace {
constexpr auto gatherLimit = std::chrono::seconds(4);
constexpr auto connectLimit = std::chrono::seconds(40);
}  // namespace

void Host::handleOffer(const std::string& from, const std::string& name, const std::string& sdp) {
  // One accepted request allows one offer: the grant goes whatever happens next.
  const auto grant = app_.takeGrant(from);
  if (!grant) {
    (void)messenger_.send(
        from, {{"type", "reject"}, {"reason", "O aceite expirou. Peça o acesso de novo."}});
    return;
  }
  // The viewer that sent this offer has left the old session; no "bye" would reach anyone.
  if (auto old = find(from)) old->close("");

  std::vector<rtc::IceServer> relays;
  for (auto& t : app().turnRelays().get()) relays.push_back({t.urls, t.username, t.credential});
  auto pc = rtc::PeerConnection::create(iceServers, relays);
  if (!pc.ok()) {
    logLine("pc:", pc.error());
    return;
  }
  auto session =
      std::make_shared<HostSession>(*this, from, name, grant->files, grant->admin, std::move(*pc));
  session->attach();
  if (auto r = session->setRemoteOffer(sdp); !r.ok()) {
    logLine("oferta:", r.error());
    session->abandon();
    return;
  }
  // A failed answer ends the set-up without a log line or a reply: the viewer times out.
  if (!session->answer(gatherLimit).ok()) {
    session->abandon();
    return;
  }
  // Unsent, the answer leaves the session to the connect limit below.
  (void)messenger_.send(from, {{"type", "answer"}, {"sdp", session->localSdp()}});

  // Until it connects the session is in no table: this timer is what keeps it alive.
  app_.timers().after(connectLimit, [session] {
    // Closing waits on the stack: never on the timer loop.
    if (!session->isConnected()) startTask("sessão prazo", [session] { session->close(""); });
  });
}
