// The program's side of the signalling server: one POST of one JSON object per exchange.
#include "core/app.hpp"
#include "core/build.hpp"
#include "net/http_client.hpp"
#include "signal/base64.hpp"

using nlohmann::json;

namespace {
const std::string invalidReply = "resposta inválida do servidor";

// A field of the reply's envelope may be absent or null, otherwise it must have its type.
bool fits(const json& r, const char* key, bool (json::*isType)() const noexcept) {
  auto it = r.find(key);
  return it == r.end() || it->is_null() || ((*it).*isType)();
}
}  // namespace

Error App::call(json req, json* reply) {
  {
    std::lock_guard lock(mu);
    req["id"] = cfg.ID;
    req["secret"] = cfg.Secret;
  }
  std::string body;
  if (auto sent = net::postJSON(serverURL, req.dump(-1, ' ', false, json::error_handler_t::replace),
                                std::string("BrevantoRemote/") + version, body);
      !sent.ok())
    return sent.error();
  json r = json::parse(body, nullptr, false);
  if (!r.is_object() || !fits(r, "ok", &json::is_boolean) || !fits(r, "error", &json::is_string))
    return invalidReply;
  auto ok = r.find("ok");
  if (ok != r.end() && ok->is_boolean() && ok->get<bool>()) {
    if (reply) *reply = std::move(r);
    return std::nullopt;
  }
  auto err = r.find("error");
  return err != r.end() && err->is_string() ? err->get<std::string>() : std::string();
}

Error App::send(const std::string& to, const json& msg) {
  std::string text = msg.dump(-1, ' ', false, json::error_handler_t::replace);
  {
    std::lock_guard lock(mu);
    busyTill = Clock::now() + std::chrono::seconds(40);
  }
  return call({{"a", "send"}, {"to", to}, {"msg", base64Encode(text)}});
}

Error App::registerId() {
  std::string name;
  {
    std::lock_guard lock(mu);
    name = cfg.Name;
  }
  json reply;
  if (auto err = call({{"a", "register"}, {"name", name}}, &reply)) return err;
  auto id = reply.find("id");
  if (id != reply.end() && !id->is_null() && !id->is_string()) return invalidReply;
  std::string got = id != reply.end() && id->is_string() ? id->get<std::string>() : "";
  std::lock_guard lock(mu);
  if (!got.empty() && got != cfg.ID) {
    cfg.ID = got;
    saveCfg();
  }
  return std::nullopt;
}

void App::setOnline(bool on) {
  bool changed;
  {
    std::lock_guard lock(mu);
    changed = online != on;
    online = on;
  }
  if (changed) broadcastState();
}
