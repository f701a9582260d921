#include "signal/peer_name.hpp"

namespace {

constexpr std::size_t maxBytes = 64;

// The length of the UTF-8 sequence that starts at s[i], or 0 when none valid does (overlong forms,
// surrogates and code points past U+10FFFF included).
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  std::size_t n;
  unsigned lowest;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2, lowest = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lowest = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lowest = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  unsigned cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// C0 and C1 controls, DEL, and the Unicode line and paragraph separators.
bool isControl(std::string_view seq) {
  const auto c = static_cast<unsigned char>(seq[0]);
  if (seq.size() == 1) return c < 0x20 || c == 0x7F;
  if (seq.size() == 2 && c == 0xC2) return static_cast<unsigned char>(seq[1]) < 0xA0;
  return seq == "\u2028" || seq == "\u2029";
}

}  // namespace

std::string cleanPeerName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t n = sequenceLength(name, i);
    std::string_view seq = n ? name.substr(i, n) : std::string_view(" ");
    if (n && isControl(seq)) seq = " ";
    i += n ? n : 1;
    if (out.size() + seq.size() > maxBytes) break;
    out += seq;
  }
  return out;
}
