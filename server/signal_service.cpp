#include "signal_service.hpp"

#include <algorithm>
#include <ctime>

#include "display_name.hpp"
#include "identity.hpp"
#include "limits.hpp"
#include "log.hpp"
#include "texts.hpp"

namespace signalserver {
namespace {

using json = nlohmann::json;

std::string dump(const json& j) {
  // Replace rather than throw on text that is not UTF-8: a reply must always go out.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Reply okReply(json body) {
  body["ok"] = true;
  return Reply{200, dump(body), nullptr};
}

std::string fieldText(const char* key, const char* what) {
  return std::string("campo \"") + key + "\" " + what;
}

// Every field has one type. A field that is missing or null is absent; one of another type is
// refused by name, so a client author sees at once what is wrong.
std::optional<std::string> badField(const json& req) {
  for (const char* key : {"a", "id", "secret", "name", "to", "msg"}) {
    auto it = req.find(key);
    if (it != req.end() && !it->is_null() && !it->is_string()) return fieldText(key, "inválido");
  }
  if (auto it = req.find("ids"); it != req.end() && !it->is_null()) {
    if (!it->is_array()) return fieldText("ids", "inválido");
    for (const json& v : *it)
      if (!v.is_string()) return fieldText("ids", "inválido");
  }
  return std::nullopt;
}

// Only after badField has passed.
const std::string& text(const json& req, const char* key) {
  static const std::string empty;
  auto it = req.find(key);
  return it != req.end() && it->is_string() ? it->get_ref<const std::string&>() : empty;
}

// The poll reply's own part: the messages, and "wait" when the poll was held (or could have been).
json pollBody(std::vector<Message> msgs, std::chrono::seconds held) {
  json list = json::array();
  for (Message& m : msgs)
    list.push_back(
        json{{"from", std::move(m.from)}, {"name", std::move(m.name)}, {"msg", std::move(m.msg)}});
  json body{{"msgs", std::move(list)}};
  if (held.count() > 0) body["wait"] = held.count();
  return body;
}

}  // namespace

Reply refusal(unsigned status, std::string_view text) {
  return Reply{status, dump(json{{"ok", false}, {"error", text}}), nullptr};
}

SignalService::SignalService(AccountStore& accounts, Relay& relay, RateLimiter& registerLimit,
                             Now now)
    : accounts_(accounts), relay_(relay), registerLimit_(registerLimit), now_(std::move(now)) {
  relay_.onArrival([this](const std::string& id) { waits_.notify(id); });
}

Reply SignalService::handle(std::string_view body, const std::string& peer) {
  json req = json::parse(body, nullptr, false);
  if (req.is_discarded()) return refusal(400, texts::badJson);
  if (!req.is_object()) return refusal(400, texts::notObject);
  if (auto bad = badField(req)) return refusal(400, *bad);

  const std::string& action = text(req, "a");
  if (action == "register") return registerAccount(req, peer);
  if (action != "poll" && action != "send" && action != "status") {
    return refusal(400, action.empty() ? fieldText("a", "ausente") : texts::unknownAction);
  }

  auto caller = authenticate(req);
  if (!caller) return internalError("conta", caller.error());
  if (!caller->has_value()) return refusal(200, texts::auth);
  if (action == "poll") return poll(**caller, req);
  if (action == "send") return send(**caller, req);
  return status(**caller, req);
}

Result<std::optional<Account>> SignalService::authenticate(const json& req) {
  using R = Result<std::optional<Account>>;
  const std::string& id = text(req, "id");
  const std::string& secret = text(req, "secret");
  if (!isIdentity(id) || secret.empty()) return R(std::nullopt);
  auto found = accounts_.find(id);
  if (!found || !found->has_value()) return found;
  if (!sameHash((*found)->secretHash, hashSecret(secret))) return R(std::nullopt);
  return found;
}

Reply SignalService::registerAccount(const json& req, const std::string& peer) {
  if (!registerLimit_.allow(peer, now_())) return refusal(429, texts::tooManyRegisters);
  const std::string& secret = text(req, "secret");
  if (secret.empty()) return refusal(400, texts::noSecret);
  const std::string& id = text(req, "id");
  const std::string name = cleanName(text(req, "name"));
  SecretHash hash = hashSecret(secret);

  // A known identity stays with whoever proves its secret. Anyone else, whatever identity they
  // name, gets a fresh one: an identity is never handed over.
  if (isIdentity(id)) {
    auto found = accounts_.find(id);
    if (!found) return internalError("registro", found.error());
    if (found->has_value() && sameHash((*found)->secretHash, hash)) {
      if ((*found)->name != name) {
        if (auto e = accounts_.rename(id, name)) return internalError("registro", *e);
      }
      return welcome(json{{"id", id}}, id);
    }
  }
  auto created = createAccount(hash, name);
  if (!created) return internalError("registro", created.error());
  return welcome(json{{"id", *created}}, *created);
}

Result<std::string> SignalService::createAccount(const SecretHash& hash, const std::string& name) {
  // With 900 million identities a collision is rare until the space fills up; a few retries make
  // a failure practically impossible below millions of accounts.
  for (int attempt = 0; attempt < 32; ++attempt) {
    auto id = newIdentity();
    if (!id) return id;
    auto added = accounts_.insert(Account{*id, hash, name});
    if (!added) return Result<std::string>::failure(added.error());
    if (*added) return id;
  }
  return Result<std::string>::failure("nenhum ID livre encontrado");
}

Reply SignalService::poll(const Account& caller, const json& req) {
  if (!caller.polled) {
    auto kept = accounts_.markPolled(caller.id);
    if (!kept) return internalError("consulta", kept.error());
    if (!*kept) return refusal(200, texts::auth);  // expired meanwhile
  }
  // "wait" is a number of seconds; anything else asks for no wait, as from an older client.
  std::chrono::seconds held{0};
  if (auto w = req.find("wait"); w != req.end() && w->is_number() && maxHold_.count() > 0 &&
                                 relay_.reportsArrivals())
    held = std::chrono::seconds(
        static_cast<long>(std::clamp(w->get<double>(), 0.0, double(maxHold_.count()))));
  if (held.count() == 0) return pollReply(caller.id, {}, held);

  auto token = newClaimToken();
  if (!token) return internalError("consulta", token.error());
  // Registered before the look, so that a message queued right after it still wakes the wait.
  auto wait = waits_.add(caller.id);
  auto msgs = relay_.poll(caller.id, PollClaim{PollClaim::Step::begins, *token}, now_());
  if (!msgs) return internalError("consulta", msgs.error());
  if (!msgs->empty()) return welcome(pollBody(std::move(*msgs), held), caller.id);
  auto hold = std::make_shared<Hold>();
  hold->wait = std::move(wait);
  hold->until = std::chrono::steady_clock::now() + held;
  hold->refresh = [this, id = caller.id] { relay_.touch(id, now_()); };
  hold->answer = [this, id = caller.id, claim = PollClaim{PollClaim::Step::holds, *token}, held] {
    return pollReply(id, claim, held);
  };
  hold->empty = [this, id = caller.id, held] { return welcome(pollBody({}, held), id); };
  return Reply{200, {}, std::move(hold)};
}

Reply SignalService::pollReply(const std::string& id, const PollClaim& claim,
                               std::chrono::seconds held) {
  auto msgs = relay_.poll(id, claim, now_());
  if (!msgs) return internalError("consulta", msgs.error());
  return welcome(pollBody(std::move(*msgs), held), id);
}

Reply SignalService::send(const Account& caller, const json& req) {
  auto to = req.find("to");
  auto msg = req.find("msg");
  if (to == req.end() || to->is_null()) return refusal(400, fieldText("to", "ausente"));
  if (msg == req.end() || msg->is_null()) return refusal(400, fieldText("msg", "ausente"));
  if (sendLimit_ && !sendLimit_->allow(caller.id, now_())) return refusal(429, texts::tooManySends);
  const std::string& recipient = to->get_ref<const std::string&>();
  if (!isIdentity(recipient)) return refusal(200, texts::destino);
  auto known = accounts_.find(recipient);
  if (!known) return internalError("envio", known.error());
  if (!known->has_value()) return refusal(200, texts::destino);

  auto pushed =
      relay_.push(recipient, Message{caller.id, caller.name, msg->get<std::string>()}, now_());
  if (!pushed) return internalError("envio", pushed.error());
  switch (*pushed) {
    case PushOutcome::queued:
      return okReply(json::object());
    case PushOutcome::offline:
      return refusal(200, texts::offline);
    case PushOutcome::full:
      break;
  }
  return refusal(200, texts::queueFull);
}

Reply SignalService::status(const Account& caller, const json& req) {
  // Unbounded, status would tell a stranger who is online among any identities they care to try.
  if (statusLimit_ && !statusLimit_->allow(caller.id, now_()))
    return refusal(429, texts::tooManyStatus);
  // The program asks about every remembered device, and that list has no bound. Answering the
  // first maxStatusIds (the most recently used, in the program's order) keeps the marks of a long
  // list useful, where a refusal would leave all of them stale; the rest read as offline.
  std::vector<std::string> ids;
  if (auto it = req.find("ids"); it != req.end() && it->is_array()) {
    for (const json& v : *it) {
      if (ids.size() == maxStatusIds) break;
      ids.push_back(v.get<std::string>());
    }
  }
  auto online = relay_.online(ids, now_());
  if (!online) return internalError("status", online.error());
  json map = json::object();
  for (std::size_t i = 0; i < ids.size(); ++i) map[ids[i]] = bool((*online)[i]);
  return okReply(json{{"online", std::move(map)}});
}

void SignalService::expireAccounts() {
  std::time_t cutoff =
      std::time(nullptr) -
      std::chrono::duration_cast<std::chrono::seconds>(unpolledAccountLifetime).count();
  auto gone = accounts_.expireUnpolled(cutoff);
  if (!gone && !texts::isStoreDown(gone.error())) logLine("expiração: " + gone.error());
}

Reply SignalService::welcome(json body, const std::string& id) const {
  // Clients that know nothing of a relay ignore the extra field.
  if (turn_) body["turn"] = turn_->issue(id, std::time(nullptr));
  return okReply(std::move(body));
}

Reply SignalService::internalError(std::string_view what, const std::string& detail) {
  // The store has logged the outage once; every request meanwhile is told in words to try again.
  if (texts::isStoreDown(detail)) return refusal(503, texts::storeDown);
  logLine(std::string(what) + ": " + detail);
  return refusal(500, texts::internal);
}

}  // namespace signalserver
