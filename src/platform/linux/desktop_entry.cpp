/*
 * Builds the text of a desktop entry key by key, leaving out the optional keys whose value is
 * empty.
 */
#include "platform/linux/desktop_entry.hpp"

namespace platform::xdg {

std::string execQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // The backslash goes before the reserved character: a$b comes out as "a\$b", with the
    // surrounding quotes.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string desktopEntryText(const DesktopEntry& e) {
  std::string text =
      "[Desktop Entry]\nType=Application\nName=Acesso Remoto\nComment=Acesso Remoto\n"
      "Exec=" +
      e.exec + "\n";
  if (!e.dir.empty()) text += "Path=" + e.dir + "\n";
  if (!e.icon.empty()) text += "Icon=" + e.icon + "\n";
  if (!e.wmClass.empty()) text += "StartupWMClass=" + e.wmClass + "\n";
  return text + "Terminal=false\n";
}

}  // namespace platform::xdg
