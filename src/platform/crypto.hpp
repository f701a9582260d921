#pragma once
// The system's cryptographic primitives: OpenSSL on Linux, BCrypt on Windows.
#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

// Fills `out` with `n` bytes from the system's secure random source; false when it failed.
bool randomBytes(unsigned char* out, std::size_t n);

// The SHA-256 digest of `bytes`.
std::array<unsigned char, 32> sha256(std::string_view bytes);

}  // namespace platform
