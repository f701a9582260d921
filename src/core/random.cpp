#include "core/random.hpp"

#include "platform/crypto.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

std::string randHex(std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::vector<unsigned char> bytes(n);
  if (!platform::randomBytes(bytes.data(), n)) {
    std::fputs("fonte aleatória indisponível\n", stderr);
    std::abort();
  }
  std::string out;
  out.reserve(2 * n);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
