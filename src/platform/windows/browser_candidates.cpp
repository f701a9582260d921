/*
 * Builds the possible paths of an installed Edge or Chrome, and the arguments that open a URL in
 * an application window with its own profile.
 */
#include "platform/windows/browser_candidates.hpp"

namespace platform::win {

std::vector<std::string> browserCandidates(const std::function<std::string(const char*)>& env) {
  static const char* const edge = "\\Microsoft\\Edge\\Application\\msedge.exe";
  static const char* const chrome = "\\Google\\Chrome\\Application\\chrome.exe";
  static const std::pair<const char*, const char*> table[] = {{"ProgramFiles(x86)", edge},
                                                              {"ProgramFiles", edge},
                                                              {"ProgramFiles", chrome},
                                                              {"ProgramFiles(x86)", chrome},
                                                              {"LocalAppData", chrome}};
  std::vector<std::string> out;
  // Table order is the order of preference, Edge before Chrome. No path is tested for existence,
  // so an entry may name no file.
  for (const auto& [var, tail] : table) {
    out.push_back(env(var) + tail);
  }
  return out;
}

std::vector<std::string> appModeArgs(const std::string& url, int width, int height,
                                     const std::string& profile) {
  // Each element is one unquoted argument, even when the profile path has spaces. 800 by 600 gives
  // --window-size=800,600.
  return {"--app=" + url,
          "--window-size=" + std::to_string(width) + "," + std::to_string(height),
          "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check"};
}

}  // namespace platform::win
