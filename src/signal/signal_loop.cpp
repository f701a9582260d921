#include "core/app.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "signal/base64.hpp"
#include "signal/client.hpp"

using nlohmann::json;

namespace {

struct Entry {
  std::string from, name, msg;
};

// "msgs" may be absent, null or empty; otherwise every entry must have the entry's shape, or the
// whole poll counts as failed.
std::optional<std::vector<Entry>> decodeMsgs(const json& reply) {
  std::vector<Entry> out;
  auto it = reply.find("msgs");
  if (it == reply.end() || it->is_null()) return out;
  if (!it->is_array()) return std::nullopt;
  for (const auto& e : *it) {
    if (!e.is_object()) return std::nullopt;
    Entry entry;
    for (auto [key, field] :
         {std::pair{"from", &entry.from}, {"name", &entry.name}, {"msg", &entry.msg}}) {
      auto f = e.find(key);
      if (f == e.end() || f->is_null()) continue;
      if (!f->is_string()) return std::nullopt;
      *field = f->get<std::string>();
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

void SignalClient::signalLoop(const Received& received) {
  bool registered = false;
  for (;;) {
    if (!registered) {
      if (auto r = registerId(); !r.ok()) {
        logLine("registro:", r.error());
        app_.setOnline(false);
        sleepMs(5000);
        continue;
      }
      app_.broadcastState();  // the identity may be new
    }
    auto reply = call({{"a", "poll"}});
    std::optional<std::vector<Entry>> msgs;
    std::string err = reply.ok() ? "" : reply.error();
    if (reply.ok()) {
      msgs = decodeMsgs(*reply);
      if (!msgs) err = "resposta inválida do servidor";
    }
    if (!msgs) {
      logLine("consulta:", err);
      app_.setOnline(false);
      registered = err != "auth";
      sleepMs(4000);
      continue;
    }
    app_.setOnline(true);
    for (const auto& e : *msgs) {
      auto bytes = base64Decode(e.msg);
      if (!bytes) continue;
      json msg = json::parse(*bytes, nullptr, false);
      if (!msg.is_object()) continue;
      busyFor40s();
      received(e.from, e.name, msg);
    }
    sleepMs(busy() ? 600 : 3000);
    registered = true;
  }
}
