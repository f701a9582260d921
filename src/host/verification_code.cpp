#include "host/verification_code.hpp"
#include "platform/crypto.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace {

// "a=fingerprint:SHA-256 ab:cd:…" becomes "sha-256 AB:CD:…": browsers and stacks differ in the
// case of both parts, and the code must not.
// Returns whether `sdp` had any.
bool addFingerprints(std::string_view sdp, std::set<std::string>& out) {
  constexpr std::string_view prefix = "a=fingerprint:";
  bool found = false;
  std::size_t start = 0;
  while (start < sdp.size()) {
    std::size_t end = sdp.find('\n', start);
    if (end == std::string_view::npos) end = sdp.size();
    std::string_view line = sdp.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.substr(0, prefix.size()) != prefix) continue;
    line.remove_prefix(prefix.size());
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string hash(line.substr(0, space)), value(line.substr(space + 1));
    std::transform(hash.begin(), hash.end(), hash.begin(), [](unsigned char c) { return std::tolower(c); });
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::toupper(c); });
    out.insert(hash + " " + value);
    found = true;
  }
  return found;
}

}  // namespace

std::string verificationCode(std::string_view localSdp, std::string_view remoteSdp) {
  std::set<std::string> lines;
  const bool local = addFingerprints(localSdp, lines);
  const bool remote = addFingerprints(remoteSdp, lines);
  if (!local || !remote) return "";
  std::string text;
  for (const auto& l : lines) text += (text.empty() ? "" : "\n") + l;
  const auto digest = platform::sha256(text);
  const unsigned long n = (static_cast<unsigned long>(digest[0]) << 24 | digest[1] << 16 |
                           digest[2] << 8 | digest[3]) % 1000000;
  char out[8];
  std::snprintf(out, sizeof out, "%03lu %03lu", n / 1000, n % 1000);
  return out;
}
