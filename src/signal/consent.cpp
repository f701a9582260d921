// Routing of received signalling messages and the local user's consent to an access request.
#include "core/app.hpp"
#include "core/build.hpp"
#include "core/random.hpp"
#include "core/task.hpp"
#include "core/text.hpp"
#include "platform/platform.hpp"

using nlohmann::json;

namespace {
constexpr auto grantLife = std::chrono::seconds(120);
}

void App::dispatch(const std::string& from, const std::string& name, const json& msg) {
  // "from" travels into sessions and the elevated relaunch's command line: only a real identity.
  if (!isIdentity(from)) return;
  auto t = msg.find("type");
  if (t == msg.end() || !t->is_string()) return;
  const std::string type = t->get<std::string>();
  if (type == "offer") {
    auto sdp = msg.find("sdp");
    std::string text = sdp != msg.end() && sdp->is_string() ? sdp->get<std::string>() : "";
    startTask("oferta", [this, from, name, text] { handleOffer(from, name, text); });
  } else if (type == "accept" || type == "answer" || type == "reject") {
    if (isSupport()) broadcast({{"from", from}, {"kind", "signal"}, {"msg", msg}, {"name", name}});
  } else if (type == "request") {
    handleRequest(from, name);
  }
}

void App::handleRequest(const std::string& from, const std::string& name) {
  std::unique_lock lock(mu);
  auto now = Clock::now();
  if (!autoPeer.empty() && autoPeer == from && now < autoUntil) {
    // The technician coming back after the elevated restart: once, without asking.
    autoPeer.clear();
    bool files = autoFiles;
    grants[from] = Grant{files, true, now + grantLife};
    lock.unlock();
    send(from, {{"type", "accept"}, {"files", files}, {"admin", true}});
    return;
  }
  if (prompt) {
    bool same = prompt->From == from;
    lock.unlock();
    if (!same)
      send(from, {{"type", "reject"}, {"reason", "O computador está respondendo a outro pedido."}});
    return;
  }
  auto p = std::make_shared<Prompt>(Prompt{randHex(8), from, name, false});
  prompt = p;
  lock.unlock();
  broadcastState();
  openUI();

  startTask("pedido nativo", [this, p] {
    sleepMs(6000);
    {
      std::lock_guard l(mu);
      if (prompt != p || p->seen) return;
    }
    std::string text = p->Name + " (ID " + fmtId(p->From) +
                       ") quer controlar este computador, com transferência de arquivos e ações "
                       "como administrador "
                       "(o Windows pede sua confirmação).\n\nPermitir o acesso remoto?";
    auto answer = platform::nativeAsk("Acesso Remoto", text);
    if (answer.answered) resolvePrompt(p->ReqID, answer.yes, true, true);
  });
  startTask("pedido prazo", [this, reqId = p->ReqID] {
    sleepMs(60000);
    resolvePrompt(reqId, false, false, false);
  });
}

void App::resolvePrompt(const std::string& reqId, bool allow, bool files, bool admin) {
  std::string from;
  {
    std::lock_guard lock(mu);
    if (!prompt || prompt->ReqID != reqId) return;
    from = prompt->From;
    prompt.reset();
    if (allow) grants[from] = Grant{files, admin, Clock::now() + grantLife};
  }
  broadcastState();
  if (allow)
    send(from, {{"type", "accept"}, {"files", files}, {"admin", admin}});
  else
    send(from, {{"type", "reject"}, {"reason", "O acesso foi recusado."}});
}
