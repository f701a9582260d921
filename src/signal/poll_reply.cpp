#include "signal/poll_reply.hpp"

#include "signal/base64.hpp"

using nlohmann::json;

std::optional<std::vector<PolledMessage>> decodePollReply(const json& reply) {
  std::vector<PolledMessage> out;
  auto it = reply.find("msgs");
  if (it == reply.end() || it->is_null()) return out;
  if (!it->is_array()) return std::nullopt;
  struct Fields {
    std::string from, name, msg;
  };
  std::vector<Fields> entries;
  for (const auto& e : *it) {
    if (!e.is_object()) return std::nullopt;
    Fields entry;
    for (auto [key, field] :
         {std::pair{"from", &entry.from}, {"name", &entry.name}, {"msg", &entry.msg}}) {
      auto f = e.find(key);
      if (f == e.end() || f->is_null()) continue;
      if (!f->is_string()) return std::nullopt;
      *field = f->get<std::string>();
    }
    entries.push_back(std::move(entry));
  }
  for (auto& e : entries) {
    auto bytes = base64Decode(e.msg);
    if (!bytes) continue;
    json msg = json::parse(*bytes, nullptr, false);
    if (!msg.is_object()) continue;
    out.push_back({std::move(e.from), std::move(e.name), std::move(msg)});
  }
  return out;
}
