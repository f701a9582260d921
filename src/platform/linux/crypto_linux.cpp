/*
 * Random bytes and SHA-256 digests, both taken from OpenSSL.
 */
#include "platform/crypto.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>

namespace platform {

bool randomBytes(unsigned char* out, std::size_t n) {
  while (n > 0) {
    // RAND_bytes takes its count as an int, so a larger request goes in pieces of at most INT_MAX;
    // a failure midway leaves the buffer partly filled.
    const int chunk = n > INT_MAX ? INT_MAX : static_cast<int>(n);
    if (RAND_bytes(out, chunk) != 1) return false;
    out += chunk;
    n -= static_cast<std::size_t>(chunk);
  }
  return true;
}

std::array<unsigned char, 32> sha256(std::string_view bytes) {
  static_assert(SHA256_DIGEST_LENGTH == 32);
  std::array<unsigned char, 32> digest;
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return digest;
}

}  // namespace platform
