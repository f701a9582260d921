#include "platform/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace platform {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The key newSigningKey made: its DER form.
Key load(const std::string& der) {
  auto p = reinterpret_cast<const unsigned char*>(der.data());
  return Key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())), EVP_PKEY_free);
}

}  // namespace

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

std::string newSigningKey() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  unsigned char* der = nullptr;
  const int n = key ? i2d_PrivateKey(key.get(), &der) : 0;
  if (n <= 0) return "";
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return out;
}

std::string publicKey(const std::string& key) {
  Key k = load(key);
  unsigned char point[65];
  std::size_t n = 0;
  if (!k ||
      EVP_PKEY_get_octet_string_param(k.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point,
                                      sizeof point, &n) != 1 ||
      n != sizeof point)
    return "";
  return std::string(reinterpret_cast<char*>(point), n);
}

std::string sign(const std::string& key, std::string_view message) {
  Key k = load(key);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t n = 0;
  if (!k || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, k.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &n, data, message.size()) != 1)
    return "";
  std::vector<unsigned char> der(n);
  if (EVP_DigestSign(ctx.get(), der.data(), &n, data, message.size()) != 1) return "";
  // OpenSSL writes the two numbers as DER; WebCrypto reads them side by side.
  const unsigned char* p = der.data();
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(
      d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(n)), ECDSA_SIG_free);
  unsigned char raw[64];
  if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw, 32) != 32 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw + 32, 32) != 32)
    return "";
  return std::string(reinterpret_cast<char*>(raw), sizeof raw);
}

}  // namespace platform
