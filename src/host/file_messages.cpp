#include "host/file_messages.hpp"

#include "base/json_fields.hpp"

#include <cstdint>

namespace filemsg {

std::optional<Message> decode(std::string_view payload) {
  const auto m = nlohmann::json::parse(payload, nullptr, false);
  if (!m.is_object()) return std::nullopt;
  const std::string t = textField(m, "t");
  if (t == begin) {
    // The size only tells the local user how far the file has come: any doubt leaves it unknown.
    // JSON's whole numbers from 0 up parse as unsigned; anything else is no size.
    auto size = m.find("size");
    std::int64_t announced = -1;
    if (size != m.end() && size->is_number_unsigned() && size->get<std::uint64_t>() <= INT64_MAX)
      announced = static_cast<std::int64_t>(size->get<std::uint64_t>());
    return Begin{textField(m, "id"), textField(m, "name"), announced};
  }
  if (t == end) return End{textField(m, "id")};
  if (t == cancel) return Cancel{textField(m, "id")};
  return std::nullopt;
}

}  // namespace filemsg
