#include "signal/base64.hpp"

#include <gtest/gtest.h>

TEST(Base64, DecodeTable) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;  // empty: refused
  };
  const Case cases[] = {
      {"", std::string()},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"eyJ0IjoicmVxIn0=", R"({"t":"req"})"},
      {"+/+/", "\xfb\xff\xbf"},
      {std::string("AAA=", 4),
       std::string("\0\0", 2)},  // zero bytes inside are kept, padding is not
      // padding required
      {"QQ", std::nullopt},
      {"QUI", std::nullopt},
      {"QQ=", std::nullopt},
      // blanks and line breaks anywhere
      {" QQ==", std::nullopt},
      {"QQ== ", std::nullopt},
      {"QQ==\n", std::nullopt},
      {"QU\nJD", std::nullopt},
      {"QUJD\r\nQUJD", std::nullopt},
      // characters after the padding, or padding in the wrong place
      {"QQ==QUJD", std::nullopt},
      {"QQ===", std::nullopt},
      {"Q===", std::nullopt},
      {"====", std::nullopt},
      {"Q=QQ", std::nullopt},
      // other alphabets
      {"-_-_", std::nullopt},
      {"QUJ*", std::nullopt},
      {std::string("QQ=\0", 4), std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = base64Decode(c.text);
    EXPECT_EQ(got, c.bytes) << "\"" << c.text << "\"";
  }
}

TEST(Base64, RoundTripEveryTailLength) {
  std::string bytes;
  for (int i = 0; i < 7; ++i) {
    auto text = base64Encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base64Decode(text), bytes) << i;
    bytes += static_cast<char>(0xf0 + i);
  }
}
