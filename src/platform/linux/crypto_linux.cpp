#include "platform/crypto.hpp"

#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>

namespace platform {

// The kernel's generator directly: OpenSSL's RAND_bytes would give every thread that asks (the
// short tasks among them) a generator of its own, allocated on first use and freed only at that
// thread's exit.
bool randomBytes(unsigned char* out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<std::size_t>(got);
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
