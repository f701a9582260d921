#include "core/history_file.hpp"

std::vector<nlohmann::ordered_json> historyEvents(std::string_view text) {
  std::vector<nlohmann::ordered_json> events;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    auto event = nlohmann::ordered_json::parse(line, nullptr, false);
    if (event.is_object()) events.push_back(std::move(event));
  }
  return events;
}

std::string_view newestLines(std::string_view text, std::size_t keep) {
  if (text.size() <= keep) return text;
  // The first line that starts within the kept tail: the one cut by the bound goes.
  const std::size_t from = text.size() - keep;
  if (from > 0 && text[from - 1] == '\n') return text.substr(from);
  const std::size_t next = text.find('\n', from);
  return next == std::string_view::npos ? std::string_view() : text.substr(next + 1);
}

std::string historyLine(const nlohmann::ordered_json& event) {
  return event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
