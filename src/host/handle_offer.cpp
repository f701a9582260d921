// Taking up a technician's offer: the grant, the answer, and the session that lives on from it.
#include "core/app.hpp"
#include "core/build.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "host/host_session.hpp"
#include "rtc/peer_connection.hpp"

#include <chrono>

namespace {
constexpr auto gatherLimit = std::chrono::seconds(4);
constexpr long connectLimitMs = 40000;
}  // namespace

void App::handleOffer(const std::string& from, const std::string& name, const std::string& sdp) {
  // One accepted request allows one offer: the grant goes whatever happens next.
  bool granted = false;
  Grant grant;
  std::shared_ptr<HostSession> old;
  {
    std::lock_guard lock(mu);
    if (auto it = grants.find(from); it != grants.end()) {
      grant = it->second;
      granted = Clock::now() <= grant.expires;
      grants.erase(it);
    }
    if (auto it = sessions.find(from); it != sessions.end()) old = it->second;
  }
  if (!granted) {
    send(from, {{"type", "reject"}, {"reason", "O aceite expirou. Peça o acesso de novo."}});
    return;
  }
  // The viewer that sent this offer has left the old session; no "bye" would reach anyone.
  if (old) old->close("");

  auto pc = rtc::PeerConnection::create(iceServers);
  if (!pc.ok()) {
    logLine("pc:", pc.error());
    return;
  }
  auto session =
      std::make_shared<HostSession>(*this, from, name, grant.files, grant.admin, std::move(*pc));
  session->attach();
  if (auto r = session->setRemoteOffer(sdp); !r.ok()) {
    logLine("oferta:", r.error());
    session->abandon();
    return;
  }
  if (!session->answer(gatherLimit)) {
    session->abandon();
    return;
  }
  send(from, {{"type", "answer"}, {"sdp", session->localSdp()}});

  startTask("sessão prazo", [session] {
    sleepMs(connectLimitMs);
    if (!session->isConnected()) session->close("");
  });
}
