/*
 * Cuts a request body into name and content pairs by walking its length prefixes, copying nothing.
 */
#include "local/save_pack.hpp"

#include <cstdint>

namespace {

// The next length-prefixed field of `rest`, taken off its front.
std::optional<std::string_view> field(std::string_view& rest) {
  if (rest.size() < 4) return std::nullopt;
  std::uint32_t n = 0;
  // The unsigned cast stops bytes from 0x80 up being sign-extended; 00 00 01 02 gives 258.
  for (int i = 0; i < 4; ++i) n = n << 8 | static_cast<unsigned char>(rest[i]);
  rest.remove_prefix(4);
  // The prefix is already off, so a field that ends exactly with the body passes.
  if (n > rest.size()) return std::nullopt;
  auto value = rest.substr(0, n);
  rest.remove_prefix(n);
  return value;
}

}  // namespace

std::optional<std::vector<PackedFile>> unpackFiles(std::string_view body) {
  std::vector<PackedFile> files;
  while (!body.empty()) {
    auto name = field(body);
    if (!name) return std::nullopt;
    auto bytes = field(body);
    if (!bytes) return std::nullopt;
    files.push_back({*name, *bytes});
  }
  return files;
}
