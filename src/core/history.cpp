#include "core/history.hpp"

#include "core/build.hpp"
#include "core/history_file.hpp"
#include "core/log.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"

#include <ctime>

History::History(const std::string& dir) : path_(dir + "/historico-" + edition + ".jsonl") {}

void History::add(const std::string& peer, const std::string& name, const char* kind,
                  const nlohmann::ordered_json& fields) {
  nlohmann::ordered_json event = {{"time", static_cast<std::int64_t>(std::time(nullptr))},
                                  {"peer", peer},
                                  {"name", name},
                                  {"kind", kind}};
  for (const auto& [key, value] : fields.items()) event[key] = value;
  std::string line = historyLine(event);
  std::uint64_t number = 0;
  {
    std::lock_guard lock(mu_);
    // A run killed in the middle of a line left it without its line feed: the new line starts on
    // a line of its own, or the torn one would take it down with it.
    if (!checked_) {
      auto text = platform::readFile(path_);
      if (text && !text->empty() && text->back() != '\n') line.insert(line.begin(), '\n');
    }
    auto size = platform::appendFile(path_, line, 0600);
    if (!size) {
      logLine("histórico:", platform::lastErrorText());
      return;
    }
    checked_ = true;
    if (*size > historyBound) shrink();
    number = ++added_;
  }
  if (onAdded_) onAdded_(event, number);
}

void History::shrink() {
  auto text = platform::readFile(path_);
  if (!text) return;
  // Written beside it and renamed over it: a crash leaves the old file or the new one, whole.
  const std::string tmp = path_ + ".tmp";
  if (!platform::writeFileSynced(tmp, std::string(newestLines(*text, historyBound / 2)), 0600)) {
    logLine("histórico:", platform::lastErrorText());
    return;
  }
  platform::renameFile(tmp, path_);
}

std::vector<nlohmann::ordered_json> History::events(std::uint64_t* added) const {
  std::lock_guard lock(mu_);
  if (added) *added = added_;
  auto text = platform::readFile(path_);
  return text ? historyEvents(*text) : std::vector<nlohmann::ordered_json>{};
}
