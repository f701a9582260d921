#include "signal/client.hpp"

#include "core/app.hpp"
#include "core/build.hpp"
#include "net/http_client.hpp"
#include "signal/base64.hpp"
#include "signal/turn_reply.hpp"

using nlohmann::json;

namespace {
const std::string invalidReply = "resposta inválida do servidor";
constexpr auto busyWindow = std::chrono::seconds(40);

// A field of the reply's envelope may be absent or null, otherwise it must have its type.
bool fits(const json& r, const char* key, bool (json::*isType)() const noexcept) {
  auto it = r.find(key);
  return it == r.end() || it->is_null() || ((*it).*isType)();
}
}  // namespace

Result<json> SignalClient::call(json req, long heldMs) {
  const Config cfg = app_.config();
  req["id"] = cfg.ID;
  req["secret"] = cfg.Secret;
  std::string body;
  if (auto sent = net::postJSON(serverURL, req.dump(-1, ' ', false, json::error_handler_t::replace),
                                std::string("BrevantoRemote/") + version, body, heldMs);
      !sent.ok())
    return Failure{sent.error()};
  json r = json::parse(body, nullptr, false);
  if (!r.is_object() || !fits(r, "ok", &json::is_boolean) || !fits(r, "error", &json::is_string))
    return Failure{invalidReply};
  auto ok = r.find("ok");
  if (ok != r.end() && ok->is_boolean() && ok->get<bool>()) return r;
  auto err = r.find("error");
  return Failure{err != r.end() && err->is_string() ? err->get<std::string>() : std::string()};
}

Result<> SignalClient::send(const std::string& to, const json& msg) {
  std::string text = msg.dump(-1, ' ', false, json::error_handler_t::replace);
  busyFor40s();
  auto reply = call({{"a", "send"}, {"to", to}, {"msg", base64Encode(text)}});
  if (!reply.ok()) return Failure{reply.error()};
  return {};
}

Result<> SignalClient::registerId() {
  auto reply = call({{"a", "register"}, {"name", app_.config().Name}});
  if (!reply.ok()) return Failure{reply.error()};
  auto id = reply->find("id");
  if (id != reply->end() && !id->is_null() && !id->is_string()) return Failure{invalidReply};
  std::string got = id != reply->end() && id->is_string() ? id->get<std::string>() : "";
  // Only this loop changes the identity, so reading it first is enough to save only on a change.
  if (!got.empty() && got != app_.config().ID)
    app_.changeConfig([&](Config& cfg) { cfg.ID = got; });
  if (app_.turnRelays().set(decodeTurn(*reply))) app_.broadcastState();
  return {};
}

void SignalClient::busyFor40s() { busyTill_.store(app_.now() + busyWindow); }

bool SignalClient::busy() const { return app_.now() < busyTill_.load() || app_.hasPrompt(); }
