#include "host/file_messages.hpp"

#include <nlohmann/json.hpp>

namespace filemsg {

namespace {

std::string text(const nlohmann::json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<Message> decode(std::string_view payload) {
  const auto m = nlohmann::json::parse(payload, nullptr, false);
  if (!m.is_object()) return std::nullopt;
  const std::string t = text(m, "t");
  if (t == begin) return Begin{text(m, "id"), text(m, "name")};
  if (t == end) return End{text(m, "id")};
  return std::nullopt;
}

}  // namespace filemsg
