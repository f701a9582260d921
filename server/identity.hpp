#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace signalserver {

using SecretHash = std::array<unsigned char, 32>;

// Nine decimal digits, the first not zero.
bool isIdentity(std::string_view id);

// A fresh identity from the secure random source; uniqueness is the store's business.
Result<std::string> newIdentity();

// A token no other poll of any node has (PollClaim): 32 hex digits from the same source.
Result<std::string> newClaimToken();

// Lower-case hex digits, two a byte.
std::string hexOf(std::span<const unsigned char> bytes);

// Secrets are kept only as their SHA-256.
SecretHash hashSecret(std::string_view secret);

// Compares in constant time, so response timing says nothing about how much of a hash matched.
bool sameHash(const SecretHash& a, const SecretHash& b);

}  // namespace signalserver
