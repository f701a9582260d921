#include "host/file_messages.hpp"

#include "base/json_fields.hpp"

namespace filemsg {

std::optional<Message> decode(std::string_view payload) {
  const auto m = nlohmann::json::parse(payload, nullptr, false);
  if (!m.is_object()) return std::nullopt;
  const std::string t = textField(m, "t");
  if (t == begin) return Begin{textField(m, "id"), textField(m, "name")};
  if (t == end) return End{textField(m, "id")};
  return std::nullopt;
}

}  // namespace filemsg
