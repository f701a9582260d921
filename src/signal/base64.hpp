#pragma once
#include <optional>
#include <string>

// Standard alphabet with padding.
std::string base64Encode(const std::string& bytes);
// Empty unless the text is padded base64 in the standard alphabet and nothing else: no blanks,
// line breaks or characters after the padding.
std::optional<std::string> base64Decode(const std::string& text);
