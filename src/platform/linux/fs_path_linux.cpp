#include "platform/fs_path.hpp"

#include <cstdlib>

namespace platform {

// Linux paths are bytes, and the program's are UTF-8: nothing to convert.
std::filesystem::path fsPath(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string utf8Path(const std::filesystem::path& path) { return path.string(); }

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace platform
