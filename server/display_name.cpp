#include "display_name.hpp"

#include <algorithm>

namespace signalserver {
namespace {

// Bytes in the UTF-8 sequence that begins with lead.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  return 2;
}

// C0 and DEL, C1 (U+0080–U+009F, among them NEL), the line and paragraph separators, and the
// bidirectional controls (U+202A–U+202E, U+2066–U+2069), which would let a name show its text in
// another order than it has, or reorder what follows it.
bool isControlOrBreak(std::string_view ch) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(ch[i]); };
  if (ch.size() == 1) return b(0) < 0x20 || b(0) == 0x7f;
  if (ch.size() == 2) return b(0) == 0xc2 && b(1) < 0xa0;
  if (ch.size() != 3 || b(0) != 0xe2) return false;
  return (b(1) == 0x80 && b(2) >= 0xa8 && b(2) <= 0xae) ||
         (b(1) == 0x81 && b(2) >= 0xa6 && b(2) <= 0xa9);
}

}  // namespace

std::string cleanName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(name[i])), name.size() - i);
    std::string_view ch = name.substr(i, n);
    i += n;
    if (isControlOrBreak(ch)) ch = " ";
    if (out.size() + ch.size() > maxNameBytes) break;
    out += ch;
  }
  return out;
}

}  // namespace signalserver
