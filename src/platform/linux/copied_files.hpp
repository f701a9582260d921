#pragma once
// The lists of copied files that Linux file managers put on the clipboard.
#include <optional>
#include <string>
#include <vector>

namespace platform::xdg {

// One URI of a list as a local path: only file: URIs of this computer (no host, or "localhost"),
// percent-decoded; nothing for any other URI, a bad escape, or a NUL in the path.
std::optional<std::string> localPath(const std::string& uri);

// x-special/gnome-copied-files: "copy" or "cut" on the first line, then one URI a line.
std::vector<std::string> parseGnomeCopiedFiles(const std::string& text);

// text/uri-list (RFC 2483): one URI a line, lines starting with "#" are comments.
std::vector<std::string> parseUriList(const std::string& text);

}  // namespace platform::xdg
