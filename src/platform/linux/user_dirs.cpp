#include "platform/linux/user_dirs.hpp"

#include <cstdlib>
#include <sstream>

namespace platform::xdg {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

namespace {

// The value between the double quotation marks, with the shell's backslash escapes undone.
std::optional<std::string> quoted(const std::string& value) {
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '"') return out;
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return std::nullopt;  // not closed
}

}  // namespace

std::optional<std::string> desktopFromUserDirs(const std::string& text, const std::string& home) {
  static const std::string key = "XDG_DESKTOP_DIR=";
  std::optional<std::string> found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    auto value = quoted(line.substr(start + key.size()));
    if (!value) continue;
    if (value->rfind("$HOME", 0) == 0 && (value->size() == 5 || (*value)[5] == '/'))
      value = home + value->substr(5);
    else if (value->empty() || value->front() != '/')
      continue;
    found = *value;  // as with the shell that sources the file, the last entry counts
  }
  return found;
}

}  // namespace platform::xdg
