#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace signalserver {

inline constexpr std::size_t maxNameBytes = 64;

// The name a registration gives, as the server keeps it and stamps it on the sender's messages:
// control characters, line breaks and bidirectional controls become spaces, so that a name cannot
// pass for several lines of the recipient's screen or show its text reordered, and it is cut to
// maxNameBytes of UTF-8 without splitting a character. The text is valid UTF-8 (the JSON parser has
// checked it).
std::string cleanName(std::string_view name);

}  // namespace signalserver
