// The program's verification code, on the cases the page's test reads too.
#include <gtest/gtest.h>

#include "host/verification_code.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

TEST(VerificationCode, FromTheTwoDescriptionsCertificateFingerprints) {
  std::ifstream in(VERIFICATION_CASES);
  ASSERT_TRUE(in) << VERIFICATION_CASES;
  const auto table = nlohmann::json::parse(in);
  for (const auto& c : table.at("cases"))
    EXPECT_EQ(verificationCode(c[1].get<std::string>(), c[2].get<std::string>()), c[3].get<std::string>())
        << c[0].get<std::string>();
}
