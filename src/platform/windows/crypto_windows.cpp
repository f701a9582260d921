#include "platform/crypto.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>
#include <limits>

namespace platform {

namespace {
// BCrypt takes lengths as ULONG.
constexpr std::size_t maxChunk = std::numeric_limits<ULONG>::max();
}  // namespace

bool randomBytes(unsigned char* out, std::size_t n) {
  while (n > 0) {
    const ULONG chunk = static_cast<ULONG>(n > maxChunk ? maxChunk : n);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    out += chunk;
    n -= chunk;
  }
  return true;
}

std::array<unsigned char, 32> sha256(std::string_view bytes) {
  // Opened once and kept for the process: providers are meant to be reused, and BCryptHash may be
  // called on one from several threads at once.
  static const BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
      std::abort();  // part of every Windows since Vista: its absence is a broken system
    return h;
  }();
  std::array<unsigned char, 32> digest{};
  // What is hashed here is a few short lines, far below BCryptHash's limit.
  if (bytes.size() > maxChunk ||
      !BCRYPT_SUCCESS(BCryptHash(alg, nullptr, 0,
                                 reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                 static_cast<ULONG>(bytes.size()), digest.data(), 32)))
    std::abort();
  return digest;
}

}  // namespace platform
