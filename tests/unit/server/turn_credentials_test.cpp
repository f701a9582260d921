#include <gtest/gtest.h>

#include "turn_credentials.hpp"

namespace signalserver {
namespace {

// The credentials stay the same for a whole hour and are always valid for at least another hour,
// so a client that keeps the latest it got never holds expired ones.
TEST(TurnCredentials, ExpiryIsStableWithinTheHourAndAlwaysAnHourAhead) {
  struct {
    std::int64_t now, expiry;
  } cases[] = {
      {1'800'000'000, 1'800'007'200},
      {7'200, 14'400},
      {10'799, 14'400},
      {10'800, 18'000},
  };
  for (auto& c : cases) {
    std::int64_t e = TurnCredentials::expiryFor(c.now);
    EXPECT_EQ(e, c.expiry) << c.now;
    EXPECT_GE(e - c.now, 3600) << c.now;
    EXPECT_LE(e - c.now, 7200) << c.now;
  }
}

TEST(TurnCredentials, UserNameCarriesExpiryAndIdentity) {
  TurnCredentials turn("turn:10.0.0.1:3478", "segredo");
  auto j = turn.issue("123456789", 7'200);
  EXPECT_EQ(j["urls"], nlohmann::json::array({"turn:10.0.0.1:3478"}));
  EXPECT_EQ(j["username"], "14400:123456789");
  // printf '14400:123456789' | openssl dgst -sha1 -hmac segredo -binary | base64
  EXPECT_EQ(j["credential"], "IhJ5bdwd9zt8rIXf8VOAattT2nQ=");
}

}  // namespace
}  // namespace signalserver
