// Taking up a technician's offer: the grant, the checks of the verification, the answer, and the
// session that lives on from it.
#include "core/app.hpp"
#include "core/build.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"
#include "host/verification_code.hpp"
#include "rtc/peer_connection.hpp"
#include "signal/messenger.hpp"

#include <chrono>

namespace {
constexpr auto gatherLimit = std::chrono::seconds(4);
constexpr auto connectLimit = std::chrono::seconds(40);
// A promised certificate outlives its grant a little: the offer may be on its way.
constexpr auto promiseLife = std::chrono::seconds(130);
// A page's report of a wrong answer counts this long after the answer went.
constexpr auto mismatchWindow = std::chrono::seconds(60);

const char* const mismatchText =
    "A verificação de segurança falhou: alguém pode estar entre você e este computador. A conexão "
    "foi interrompida.";

std::string fingerprintOf(const rtc::Certificate& c) {
  return normalFingerprint(c.algorithm(), c.value());
}
}  // namespace

nlohmann::json Host::certify(const std::string& peer) {
  auto made = rtc::Certificate::generate();
  if (!made.ok()) {
    logLine("certificado:", made.error());
    return nlohmann::json::object();
  }
  const std::string fingerprint = fingerprintOf(*made);
  nlohmann::json fields = key_.vouch(fingerprint);
  fields["fingerprint"] = fingerprint;
  const auto now = app_.now();
  std::lock_guard lock(mu_);
  std::erase_if(promised_, [&](const auto& p) { return now - p.second.made > promiseLife; });
  std::erase_if(answered_, [&](const auto& a) { return now - a.second > mismatchWindow; });
  promised_.insert_or_assign(peer, Promised{std::move(*made), now});
  return fields;
}

void Host::mismatch(const std::string& peer, const std::string& why) {
  logLine("verificação " + peer + ":", why);
  app_.setAlert(mismatchText);
  app_.broadcastState();
}

void Host::handleMismatch(const std::string& from) {
  {
    // Only the technician whose offer was answered moments ago can have found the answer wrong.
    std::lock_guard lock(mu_);
    auto it = answered_.find(from);
    if (it == answered_.end() || app_.now() - it->second > mismatchWindow) return;
    answered_.erase(it);
  }
  if (auto session = find(from)) session->close("");
  mismatch(from, "o técnico recebeu uma resposta com outro certificado");
}

void Host::handleOffer(const std::string& from, const std::string& name, const std::string& sdp,
                       const std::string& nonce) {
  // One accepted request allows one offer: the grant goes whatever happens next, and so does the
  // certificate the accept promised.
  const auto grant = app_.takeGrant(from);
  std::optional<rtc::Certificate> certificate;
  {
    std::lock_guard lock(mu_);
    if (auto it = promised_.find(from); it != promised_.end()) {
      certificate = std::move(it->second.certificate);
      promised_.erase(it);
    }
  }
  if (!grant) {
    (void)messenger_.send(
        from, {{"type", "reject"}, {"reason", "O aceite expirou. Peça o acesso de novo."}});
    return;
  }
  // A page that committed to its certificate must reveal that one, and the offer must name no
  // other; the code then proves something. An older page committed to nothing, and an accept
  // that promised no certificate (none could be made) lets the page check nothing: no code.
  std::string code;
  if (!grant->commit.empty() && certificate) {
    const std::string viewer = sdpFingerprint(sdp);
    if (viewer.empty() || !isNonce(nonce) || commitment(viewer, nonce) != grant->commit) {
      (void)messenger_.send(from, {{"type", "reject"}, {"reason", mismatchText}});
      mismatch(from, "a oferta não traz o certificado prometido no pedido");
      return;
    }
    code = verificationCode(viewer, fingerprintOf(*certificate), nonce);
  }
  // The viewer that sent this offer has left the old session; no "bye" would reach anyone.
  if (auto old = find(from)) old->close("");

  std::vector<rtc::IceServer> relays;
  for (auto& t : app().turnRelays().get()) relays.push_back({t.urls, t.username, t.credential});
  auto pc = rtc::PeerConnection::create(iceServers, relays, certificate ? &*certificate : nullptr);
  if (!pc.ok()) {
    logLine("pc:", pc.error());
    return;
  }
  auto session =
      std::make_shared<HostSession>(*this, from, name, grant->files, grant->admin, std::move(*pc));
  session->setVerification(code);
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
  {
    std::lock_guard lock(mu_);
    answered_.insert_or_assign(from, app_.now());
  }
  // Unsent, the answer leaves the session to the connect limit below.
  (void)messenger_.send(from, {{"type", "answer"}, {"sdp", session->localSdp()}});

  // Until it connects the session is in no table: this timer is what keeps it alive.
  app_.timers().after(connectLimit, [session] {
    // Closing waits on the stack: never on the timer loop.
    if (!session->isConnected()) startTask("sessão prazo", [session] { session->close(""); });
  });
}
