#include "platform/windows/install_commands.hpp"

namespace platform::win {

std::string autostartCommand(const std::string& exe) { return "\"" + exe + "\" --background"; }

std::string powershellQuote(const std::string& text) {
  // U+2018..U+201B in UTF-8: E2 80 98..9B.
  std::string out = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      out += "''";
      continue;
    }
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
      const std::string mark = text.substr(i, 3);
      out += mark + mark;
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out + "'";
}

std::string shortcutScript(const Shortcut& s) {
  return "$s=(New-Object -ComObject WScript.Shell).CreateShortcut(" + powershellQuote(s.path) +
         ");" + "$s.TargetPath=" + powershellQuote(s.target) +
         ";$s.WorkingDirectory=" + powershellQuote(s.folder) +
         ";$s.IconLocation=" + powershellQuote(s.icon) + ";" +
         "$s.Description=" + powershellQuote(s.description) + ";$s.Save()";
}

std::vector<std::string> powershellArgs(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script};
}

}  // namespace platform::win
