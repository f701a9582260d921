#include "identity.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstring>

namespace signalserver {

bool isIdentity(std::string_view id) {
  if (id.size() != 9 || id[0] < '1' || id[0] > '9') return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

Result<std::string> newIdentity() {
  std::uint64_t r = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r) != 1)
    return Result<std::string>::failure("gerador aleatório indisponível");
  // 2^64 is so much larger than 9e8 that the modulo bias is immeasurable.
  return std::to_string(100000000 + r % 900000000);
}

Result<std::string> newClaimToken() {
  unsigned char r[16];
  if (RAND_bytes(r, sizeof r) != 1)
    return Result<std::string>::failure("gerador aleatório indisponível");
  return hexOf(r);
}

std::string hexOf(std::span<const unsigned char> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * bytes.size());
  for (unsigned char b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

SecretHash hashSecret(std::string_view secret) {
  SecretHash h{};
  unsigned int len = 0;
  EVP_Digest(secret.data(), secret.size(), h.data(), &len, EVP_sha256(), nullptr);
  return h;
}

bool sameHash(const SecretHash& a, const SecretHash& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace signalserver
