#include "platform/linux/elevation_command.hpp"

#include <sstream>

namespace platform::posix {

std::vector<std::string> elevationCommand(const std::string& exe,
                                          const std::vector<std::string>& args) {
  std::vector<std::string> cmd = {"pkexec", exe};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return cmd;
}

std::string handOverText(const std::string& secret,
                         const std::function<const char*(const char*)>& lookup) {
  std::string out = secret + "\n";
  for (const char* name : handedSettings) {
    const char* value = lookup(name);
    if (!value || std::string_view(value).find('\n') != std::string_view::npos) continue;
    out += std::string(name) + "=" + value + "\n";
  }
  return out;
}

std::optional<HandOver> readHandOver(const std::string& text) {
  const auto end = text.find('\n');
  if (end == std::string::npos) return std::nullopt;
  HandOver out{text.substr(0, end), {}};
  std::istringstream lines(text.substr(end + 1));
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    for (const char* known : handedSettings)
      if (name == known) out.settings[name] = line.substr(eq + 1);
  }
  return out;
}

}  // namespace platform::posix
