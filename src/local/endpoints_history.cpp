// The history endpoint of both editions: the events kept, newest first, and, in the support
// edition, the events of the technician's own page (its sessions, files, elevation requests,
// blocks and recordings), which only the page sees happen.
#include "core/app.hpp"
#include "core/build.hpp"
#include "core/text.hpp"
#include "local/json_handler.hpp"
#include "local/routes.hpp"
#include "local/services.hpp"
#include "signal/peer_name.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::size_t fileNameLimit = 1024;  // bytes of a file's name, folders included

// What each kind the page may post carries beyond the device: its fields and their types.
enum class Fields { none, grant, file };
struct PageKind {
  const char* kind;
  Fields fields;
};
constexpr PageKind pageKinds[] = {
    {historykind::sessionStart, Fields::grant},    {historykind::sessionEnd, Fields::none},
    {historykind::fileSent, Fields::file},         {historykind::filePulled, Fields::file},
    {historykind::elevation, Fields::none},        {historykind::inputBlocked, Fields::none},
    {historykind::inputReleased, Fields::none},    {historykind::recordingStarted, Fields::none},
    {historykind::recordingStopped, Fields::none},
};

// The event's own fields, or nothing when the body does not make one.
std::optional<ordered_json> fieldsOf(Fields fields, const json& body) {
  switch (fields) {
    case Fields::none:
      return ordered_json::object();
    case Fields::grant:
      return ordered_json{{"files", boolField(body, "files")}, {"admin", boolField(body, "admin")}};
    case Fields::file: {
      const std::string file = textField(body, "file");
      auto size = body.find("size");
      auto ok = body.find("ok");
      if (file.empty() || file.size() > fileNameLimit || size == body.end() ||
          !size->is_number_integer() || size->get<std::int64_t>() < 0 || ok == body.end() ||
          !ok->is_boolean())
        return std::nullopt;
      ordered_json event{
          {"file", file}, {"size", size->get<std::int64_t>()}, {"ok", ok->get<bool>()}};
      if (boolField(body, "cancelled")) event["cancelled"] = true;  // stopped by the technician
      return event;
    }
  }
  return std::nullopt;
}

bool add(App& app, const json& body) {
  if (!isSupport()) return false;  // the host side records its own events
  const std::string peer = textField(body, "peer");
  const std::string kind = textField(body, "kind");
  const auto known = std::find_if(std::begin(pageKinds), std::end(pageKinds),
                                  [&](const PageKind& k) { return kind == k.kind; });
  if (!isIdentity(peer) || known == std::end(pageKinds)) return false;
  auto fields = fieldsOf(known->fields, body);
  if (!fields) return false;
  app.history().add(peer, cleanPeerName(trimSpace(textField(body, "name"))), known->kind, *fields);
  return true;
}

void history(App& app, Response& res, const json& body) {
  const std::string op = textField(body, "op");
  if (op == "add") return replyJSON(res, {{"ok", add(app, body)}});
  std::uint64_t added = 0;
  auto events = app.history().events(&added);
  std::reverse(events.begin(), events.end());
  // replyJSON's plain json sorts the keys; the page reads them by name.
  json list = json::array();
  for (auto& e : events) list.push_back(json(std::move(e)));
  // "added": how many of them this process added; an event heard of with a higher number is not
  // in the list yet.
  replyJSON(res, {{"ok", true}, {"events", std::move(list)}, {"added", added}});
}

}  // namespace

void addHistoryEndpoint(const Services& services, Routes& r) {
  r.endpoints[r.tokenPath + "/api/history"] =
      jsonHandler([&app = services.app](Response& res, const Request&, const json& body) {
        history(app, res, body);
      });
}
