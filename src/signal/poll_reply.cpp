#include "signal/poll_reply.hpp"

#include "signal/base64.hpp"
#include "signal/peer_name.hpp"

using nlohmann::json;

std::optional<std::vector<PolledMessage>> decodePollReply(const json& reply) {
  std::vector<PolledMessage> out;
  auto it = reply.find("msgs");
  if (it == reply.end() || it->is_null()) return out;
  if (!it->is_array()) return std::nullopt;
  for (const auto& e : *it) {
    if (!e.is_object()) return std::nullopt;
    std::string from, name, text;
    for (auto [key, field] : {std::pair{"from", &from}, {"name", &name}, {"msg", &text}}) {
      auto f = e.find(key);
      if (f == e.end() || f->is_null()) continue;
      if (!f->is_string()) return std::nullopt;
      *field = f->get<std::string>();
    }
    auto bytes = base64Decode(text);
    if (!bytes) continue;
    json msg = json::parse(*bytes, nullptr, false);
    if (!msg.is_object()) continue;
    out.push_back({std::move(from), cleanPeerName(name), std::move(msg)});
  }
  return out;
}
