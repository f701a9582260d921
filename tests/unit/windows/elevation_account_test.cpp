// Which tokens an elevated restart keeps in the same Windows account.
#include "platform/windows/elevation_account.hpp"

#include <gtest/gtest.h>

namespace {

using platform::win::TokenKind;

TEST(ElevationAccount, OnlyAStandardUsersPlainTokenWouldElevateAsAnotherAccount) {
  const struct {
    TokenKind kind;
    bool administrators;
    bool same;
  } cases[] = {
      {TokenKind::limited, false, true},  // an administrator with UAC: the prompt only confirms
      {TokenKind::full, true, true},
      {TokenKind::plain, true, true},    // an administrator with UAC off
      {TokenKind::plain, false, false},  // a standard user: another account's password
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::win::sameAccountElevated(c.kind, c.administrators), c.same)
        << static_cast<int>(c.kind) << " " << c.administrators;
}

}  // namespace
