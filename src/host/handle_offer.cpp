#include "core/app.hpp"
#include "core/log.hpp"

// The permission is taken (and removed) first: one accepted request allows one offer.
void App::handleOffer(const std::string& from, const std::string& /*name*/, const std::string& /*sdp*/) {
  bool granted = false;
  {
    std::lock_guard lock(mu);
    auto it = grants.find(from);
    if (it != grants.end()) {
      granted = it->second.expires > Clock::now();
      grants.erase(it);
    }
  }
  if (!granted) {
    send(from, {{"type", "reject"}, {"reason", "O aceite expirou. Peça o acesso de novo."}});
    return;
  }
  logLine("oferta:", "sessões remotas ainda não disponíveis nesta versão");
}
