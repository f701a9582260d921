#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "identity.hpp"

namespace signalserver {
namespace {

TEST(Identity, Pattern) {
  struct {
    const char* id;
    bool valid;
  } cases[] = {
      {"123456789", true},   {"900000000", true},  {"012345678", false}, {"12345678", false},
      {"1234567890", false}, {"12345678a", false}, {"", false},          {" 23456789", false},
  };
  for (auto& c : cases) EXPECT_EQ(isIdentity(c.id), c.valid) << c.id;
}

TEST(Identity, FreshIdentitiesAreValidAndSpread) {
  std::set<std::string> seen;
  std::set<char> firstDigits;
  for (int i = 0; i < 2000; ++i) {
    auto id = newIdentity();
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(isIdentity(*id)) << *id;
    seen.insert(*id);
    firstDigits.insert((*id)[0]);
  }
  // 2000 draws from 9e8 ids collide with a chance of about 1 in 450 (the birthday bound), so a
  // repeat or two is chance; a generator that repeats itself would lose far more than that.
  EXPECT_GE(seen.size(), 1990u);
  EXPECT_EQ(firstDigits.size(), 9u);
}

TEST(Identity, SecretHashIsSha256) {
  SecretHash h = hashSecret("abc");
  const unsigned char expected[] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea,
                                    0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
                                    0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c,
                                    0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_TRUE(std::equal(h.begin(), h.end(), std::begin(expected)));
  EXPECT_TRUE(sameHash(h, hashSecret("abc")));
  EXPECT_FALSE(sameHash(h, hashSecret("abd")));
}

}  // namespace
}  // namespace signalserver
