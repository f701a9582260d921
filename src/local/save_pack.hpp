#pragma once
// Several whole pulled files in one save request. Thousands of small files cost one request each
// otherwise, a round trip to this program per file, which made them save ten times slower than
// they arrived. The page sends files that fit in one batch this way.
//
// The body is the files one after the other, each as: the length of its relative name (4 bytes,
// big-endian), the name in UTF-8, the length of its bytes (4 bytes, big-endian), the bytes.
#include <optional>
#include <string_view>
#include <vector>

struct PackedFile {
  std::string_view name;
  std::string_view bytes;
};

// The files of `body`, pointing into it; nothing when a length runs past its end.
std::optional<std::vector<PackedFile>> unpackFiles(std::string_view body);
