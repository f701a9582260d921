#include "platform/crypto.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace platform {

namespace {
// BCrypt takes lengths as ULONG.
constexpr std::size_t maxChunk = std::numeric_limits<ULONG>::max();

BCRYPT_ALG_HANDLE ecdsa() {
  static const BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
      return BCRYPT_ALG_HANDLE(nullptr);
    return h;
  }();
  return alg;
}

struct KeyCloser {
  void operator()(void* k) const { BCryptDestroyKey(k); }
};
using Key = std::unique_ptr<void, KeyCloser>;

std::string exported(BCRYPT_KEY_HANDLE key, LPCWSTR type) {
  ULONG n = 0;
  if (!BCRYPT_SUCCESS(BCryptExportKey(key, nullptr, type, nullptr, 0, &n, 0))) return "";
  std::string blob(n, '\0');
  if (!BCRYPT_SUCCESS(
          BCryptExportKey(key, nullptr, type, reinterpret_cast<PUCHAR>(blob.data()), n, &n, 0)))
    return "";
  blob.resize(n);
  return blob;
}

// The key newSigningKey made: BCrypt's private-key blob.
Key load(const std::string& blob) {
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!ecdsa() || blob.size() > maxChunk ||
      !BCRYPT_SUCCESS(BCryptImportKeyPair(ecdsa(), nullptr, BCRYPT_ECCPRIVATE_BLOB, &key,
                                          reinterpret_cast<PUCHAR>(const_cast<char*>(blob.data())),
                                          static_cast<ULONG>(blob.size()), 0)))
    return nullptr;
  return Key(key);
}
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

std::string newSigningKey() {
  BCRYPT_KEY_HANDLE made = nullptr;
  if (!ecdsa() || !BCRYPT_SUCCESS(BCryptGenerateKeyPair(ecdsa(), &made, 256, 0))) return "";
  Key key(made);
  if (!BCRYPT_SUCCESS(BCryptFinalizeKeyPair(made, 0))) return "";
  return exported(made, BCRYPT_ECCPRIVATE_BLOB);
}

std::string publicKey(const std::string& blob) {
  Key key = load(blob);
  if (!key) return "";
  // A header, then X and Y of 32 bytes each.
  const std::string pub = exported(key.get(), BCRYPT_ECCPUBLIC_BLOB);
  if (pub.size() != sizeof(BCRYPT_ECCKEY_BLOB) + 64) return "";
  return "\x04" + pub.substr(sizeof(BCRYPT_ECCKEY_BLOB));
}

std::string sign(const std::string& blob, std::string_view message) {
  Key key = load(blob);
  if (!key) return "";
  auto digest = sha256(message);
  unsigned char raw[64];
  ULONG n = 0;
  // BCrypt writes r and s side by side, as WebCrypto reads them.
  if (!BCRYPT_SUCCESS(
          BCryptSignHash(key.get(), nullptr, digest.data(), 32, raw, sizeof raw, &n, 0)) ||
      n != sizeof raw)
    return "";
  return std::string(reinterpret_cast<char*>(raw), n);
}

}  // namespace platform
