#include "signal/consent.hpp"

#include "core/app.hpp"
#include "core/task.hpp"
#include "core/text.hpp"
#include "platform/system_words.hpp"
#include "signal/messenger.hpp"

namespace {
constexpr auto nativeAfter = std::chrono::seconds(6);
}  // namespace

Consent::Consent(App& app, Messenger& messenger, Ask ask, Certify certify)
    : app_(app), messenger_(messenger), ask_(std::move(ask)), certify_(std::move(certify)) {}

nlohmann::json Consent::accept(const std::string& peer, bool files, bool admin) const {
  nlohmann::json msg = {{"type", "accept"}, {"files", files}, {"admin", admin}};
  if (certify_) msg.update(certify_(peer));
  return msg;
}

void Consent::handleRequest(const std::string& from, const std::string& name,
                            const std::string& commit) {
  const Admission a = app_.admit(from, name, commit);
  switch (a.kind) {
    case Admission::Returning:
      (void)messenger_.send(from, accept(from, a.files, true));
      return;
    case Admission::Busy:
      (void)messenger_.send(
          from, {{"type", "reject"}, {"reason", "O computador está respondendo a outro pedido."}});
      return;
    case Admission::Repeated:
      return;
    case Admission::Asked:
      break;
  }
  app_.broadcastState();
  app_.openUI();

  const auto p = a.prompt;
  auto native = app_.timers().after(nativeAfter, [this, p] {
    if (!app_.promptUnseen(p->ReqID)) return;
    startTask("pedido nativo", [this, p] {
      std::string text = p->Name + " (ID " + fmtId(p->From) +
                         ") quer controlar este computador, com transferência de arquivos e ações "
                         "como administrador " +
                         std::string(platform::systemText("(o Windows pede sua confirmação)",
                                              "(o sistema pede a senha de um administrador)")) +
                         ".\n\nPermitir o acesso remoto?";
      auto answer = ask_("Acesso Remoto", text);
      if (answer.answered) resolvePrompt(p->ReqID, answer.yes, true, true);
    });
  });
  // The refusal broadcasts and waits on the server: a task of its own, so that no other timer
  // waits behind a slow server.
  auto deadline = app_.timers().after(promptLife, [this, reqId = p->ReqID] {
    startTask("pedido recusado", [this, reqId] { close(reqId, false, false, false, "timeout"); });
  });
  std::lock_guard lock(mu_);
  nativeTimer_ = native;
  deadline_ = deadline;
}

void Consent::resolvePrompt(const std::string& reqId, bool allow, bool files, bool admin) {
  close(reqId, allow, files, admin, nullptr);
}

void Consent::handleCancel(const std::string& from) {
  if (!app_.withdrawPrompt(from, "O técnico cancelou o pedido.")) return;
  stopTimers();
  app_.broadcastState();
}

void Consent::stopTimers() {
  std::lock_guard lock(mu_);
  nativeTimer_.cancel();
  deadline_.cancel();
}

void Consent::close(const std::string& reqId, bool allow, bool files, bool admin,
                    const char* cause) {
  auto from = app_.closePrompt(reqId, allow, files, admin);
  if (!from) return;
  stopTimers();
  app_.broadcastState();
  // A reply that does not reach the technician leaves them to time out on their side; nothing
  // here could do better.
  if (allow) {
    (void)messenger_.send(*from, accept(*from, files, admin));
    return;
  }
  nlohmann::json refusal = {{"type", "reject"}, {"reason", "O acesso foi recusado."}};
  if (cause) refusal["cause"] = cause;  // today's page says why; an older one shows the reason
  (void)messenger_.send(*from, refusal);
}
