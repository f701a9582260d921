#include "platform/fs_path.hpp"
#include "platform/windows/wide_text.hpp"

namespace platform {

// std::filesystem keeps Windows paths as UTF-16: built from and read as wide text only.
std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(win::widen(utf8));
}

std::string utf8Path(const std::filesystem::path& path) { return win::narrow(path.native()); }

std::string environment(const char* name) { return win::envVar(name); }

}  // namespace platform
