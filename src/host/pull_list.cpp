#include "host/pull_list.hpp"

#include "platform/fs_path.hpp"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t walkLimit = 5000;

void walk(const fs::path& dir, const std::string& rel, std::vector<PullItem>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    if (out.size() >= walkLimit) return;
    // symlink_status: a link is its own kind of entry, never what it points at.
    const auto status = e.symlink_status(ec);
    if (ec) continue;
    const std::string name = rel + "/" + platform::utf8Path(e.path().filename());
    if (fs::is_directory(status)) {
      walk(e.path(), name, out);
    } else if (fs::is_regular_file(status)) {
      const auto size = e.file_size(ec);
      if (!ec)
        out.push_back({platform::utf8Path(e.path()), name, static_cast<std::int64_t>(size), true});
    }
  }
}

}  // namespace

std::vector<PullItem> listPullItems(const std::vector<std::string>& copied) {
  std::vector<PullItem> out;
  for (const auto& path : copied) {
    fs::path p = platform::fsPath(path);
    if (!p.has_filename()) p = p.parent_path();  // "…/Docs/" names the folder Docs
    std::error_code ec;
    const auto status = fs::status(p, ec);
    if (ec) continue;
    const std::string name = platform::utf8Path(p.filename());
    if (fs::is_directory(status)) {
      walk(p, name, out);
    } else if (fs::is_regular_file(status)) {
      // Not a device or a pipe, whose reading might never end.
      const auto size = fs::file_size(p, ec);
      if (!ec)
        out.push_back({platform::utf8Path(p), name, static_cast<std::int64_t>(size), false});
    }
  }
  return out;
}
