#pragma once
// The system's cryptographic primitives: OpenSSL on Linux, BCrypt on Windows.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Fills `out` with `n` bytes from the system's secure random source; false when it failed.
bool randomBytes(unsigned char* out, std::size_t n);

// The SHA-256 digest of `bytes`.
std::array<unsigned char, 32> sha256(std::string_view bytes);

// A new ECDSA P-256 private key, in the system's own form (to be kept, and given back to the two
// below, on the same system); empty when none could be made.
std::string newSigningKey();
// The key's public half as an uncompressed point: 0x04, X, Y (65 bytes); empty when `key` is not
// one newSigningKey made.
std::string publicKey(const std::string& key);
// ECDSA with SHA-256 over `message`: r and s, 32 bytes each, as WebCrypto reads a signature;
// empty on failure.
std::string sign(const std::string& key, std::string_view message);

}  // namespace platform
