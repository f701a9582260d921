#include "core/random.hpp"

#include "base/hex.hpp"
#include "platform/crypto.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

std::string randHex(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  if (!platform::randomBytes(bytes.data(), n)) {
    std::fputs("fonte aleatória indisponível\n", stderr);
    std::abort();
  }
  return lowerHex(bytes.data(), n);
}
