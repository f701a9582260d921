#include "platform/windows/command_line.hpp"

namespace platform::win {

std::string quoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a double quote: there each one is doubled, and the quote
    // itself escaped.
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Before the closing quote, so that it stays a closing quote.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string commandLine(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += quoteArgument(a);
  }
  return out;
}

}  // namespace platform::win
