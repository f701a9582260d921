#include "signal/turn_reply.hpp"

std::vector<TurnServer> decodeTurn(const nlohmann::json& reply) {
  auto turn = reply.find("turn");
  if (turn == reply.end() || !turn->is_object()) return {};
  auto text = [&](const char* key) -> const nlohmann::json* {
    auto it = turn->find(key);
    return it != turn->end() && it->is_string() && !it->get_ref<const std::string&>().empty()
               ? &*it
               : nullptr;
  };
  auto urls = turn->find("urls");
  if (urls == turn->end() || !urls->is_array() || urls->empty()) return {};
  TurnServer t;
  for (const auto& u : *urls) {
    if (!u.is_string() || u.get_ref<const std::string&>().empty()) return {};
    t.urls.push_back(u.get<std::string>());
  }
  auto user = text("username");
  auto credential = text("credential");
  if (!user || !credential) return {};
  t.username = user->get<std::string>();
  t.credential = credential->get<std::string>();
  return {t};
}
