#include "host/verification_code.hpp"
#include "base/hex.hpp"
#include "platform/crypto.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// `n` lower-case hexadecimal digits and nothing else.
bool isLowerHex(std::string_view s, std::size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string normalFingerprint(std::string_view algorithm, std::string_view value) {
  std::string out(algorithm);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  out += ' ';
  for (unsigned char c : value) out += static_cast<char>(std::toupper(c));
  return out;
}

std::string sdpFingerprint(std::string_view sdp) {
  constexpr std::string_view prefix = "a=fingerprint:";
  std::string found;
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
    if (space == std::string_view::npos) return "";  // a line the stack would refuse
    std::string f = normalFingerprint(line.substr(0, space), line.substr(space + 1));
    if (!found.empty() && f != found) return "";
    found = std::move(f);
  }
  return found;
}

std::string commitment(std::string_view fingerprint, std::string_view nonce) {
  std::string text(fingerprint);
  text += '\n';
  text += nonce;
  const auto digest = platform::sha256(text);
  return lowerHex(digest.data(), digest.size());
}

bool isNonce(std::string_view s) { return isLowerHex(s, 32); }

std::string verificationCode(std::string_view viewerFingerprint, std::string_view hostFingerprint,
                             std::string_view nonce) {
  std::string text(viewerFingerprint);
  text += '\n';
  text += hostFingerprint;
  text += '\n';
  text += nonce;
  const auto digest = platform::sha256(text);
  const unsigned long n = (static_cast<unsigned long>(digest[0]) << 24 | digest[1] << 16 |
                           digest[2] << 8 | digest[3]) % 1000000;
  char out[8];
  std::snprintf(out, sizeof out, "%03lu %03lu", n / 1000, n % 1000);
  return out;
}

std::string vouchedText(std::string_view fingerprint) {
  return "acesso-remoto certificado da sessao\n" + std::string(fingerprint);
}
