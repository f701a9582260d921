/*
 * Turns clipboard text into local paths: the text is split into lines, blank lines and "#" lines
 * are dropped, and each remaining URI is decoded on its own. An entry that cannot be decoded is
 * skipped without losing the others. Order and duplicates are kept.
 */
#include "platform/linux/copied_files.hpp"

#include "base/hex.hpp"

#include <cctype>

namespace platform::xdg {

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // With "<=", text ending in a newline yields a last empty line: "a\n" gives "a" and "", and
  // empty text gives one empty line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

void addPaths(std::vector<std::string>& out, const std::vector<std::string>& uris,
              std::size_t from) {
  for (std::size_t i = from; i < uris.size(); ++i) {
    if (uris[i].empty() || uris[i][0] == '#') continue;
    if (auto path = localPath(uris[i])) out.push_back(std::move(*path));
  }
}

}  // namespace

std::optional<std::string> localPath(const std::string& uri) {
  static const std::string scheme = "file://";
  if (uri.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return std::nullopt;
  const std::size_t slash = uri.find('/', scheme.size());
  if (slash == std::string::npos) return std::nullopt;
  const std::string host = uri.substr(scheme.size(), slash - scheme.size());
  if (!host.empty() && host != "localhost") return std::nullopt;  // another computer's file
  std::string path;
  for (std::size_t i = slash; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == '%') {
      if (i + 2 >= uri.size()) return std::nullopt;
      const int hi = hexValue(uri[i + 1]), lo = hexValue(uri[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so "%00" is refused just like a raw NUL.
    if (c == '\0') return std::nullopt;
    path += c;
  }
  return path;
}

std::vector<std::string> parseGnomeCopiedFiles(const std::string& text) {
  std::vector<std::string> out;
  const auto all = lines(text);
  if (all.empty() || (all[0] != "copy" && all[0] != "cut")) return out;
  // The first line is only checked, so a cut list gives the same paths as a copied one.
  addPaths(out, all, 1);
  return out;
}

std::vector<std::string> parseUriList(const std::string& text) {
  std::vector<std::string> out;
  addPaths(out, lines(text), 0);
  return out;
}

}  // namespace platform::xdg
