#pragma once
#include <optional>
#include <string>

// Standard alphabet with padding.
std::string base64Encode(const std::string& bytes);
// Empty when the text is not valid padded base64 (line breaks are ignored).
std::optional<std::string> base64Decode(const std::string& text);
