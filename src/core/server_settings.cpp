#include "core/server_settings.hpp"

#include "core/build.hpp"
#include "core/text.hpp"
#include "platform/fs_path.hpp"
#include "platform/platform.hpp"

#include <cstdlib>

bool serverFileApplies(const std::string& text, std::string& url) {
  std::string trimmed = trimSpace(text);
  if (trimmed.rfind("http", 0) != 0) return false;
  url = trimmed;
  return true;
}

std::vector<std::string> splitFields(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (isSpace(c)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

void loadServerURL() {
  if (const char* env = std::getenv("SLV_SERVER"); env && *env) {
    serverURL = env;
    return;
  }
  std::string exe = platform::executablePath();
  if (exe.empty()) return;
  auto text = platform::readFile(
      platform::utf8Path(platform::fsPath(exe).parent_path() / "servidor.txt"));
  if (text) serverFileApplies(*text, serverURL);
}

void loadICEServers() {
  if (const char* env = std::getenv("SLV_ICE")) iceServers = splitFields(env);
}
