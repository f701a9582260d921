// The program's verification, on the cases the page's test reads too.
#include <gtest/gtest.h>

#include "host/verification_code.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace {
nlohmann::json cases() {
  std::ifstream in(VERIFICATION_CASES);
  EXPECT_TRUE(in) << VERIFICATION_CASES;
  return nlohmann::json::parse(in);
}
std::string at(const nlohmann::json& c, int i) { return c[i].get<std::string>(); }
}  // namespace

TEST(VerificationCode, FingerprintsCommitmentsAndCodesAsThePageWorksThemOut) {
  const auto table = cases();
  for (const auto& c : table.at("fingerprints")) EXPECT_EQ(sdpFingerprint(at(c, 1)), at(c, 2)) << at(c, 0);
  for (const auto& c : table.at("commitments")) {
    EXPECT_EQ(commitment(at(c, 1), at(c, 2)), at(c, 3)) << at(c, 0);
    EXPECT_TRUE(isNonce(at(c, 2))) << at(c, 0);
  }
  for (const auto& c : table.at("codes"))
    EXPECT_EQ(verificationCode(at(c, 1), at(c, 2), at(c, 3)), at(c, 4)) << at(c, 0);
}

TEST(VerificationCode, NoncesOnlyInTheirOwnForm) {
  for (const char* s : {"", "00112233445566778899AABBCCDDEEFF", "00112233445566778899aabbccddeef",
                        "00112233445566778899aabbccddeeffx", "0011223344556677 8899aabbccddeeff"})
    EXPECT_FALSE(isNonce(s)) << s;
}
