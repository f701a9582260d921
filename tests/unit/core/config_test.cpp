#include "core/config.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <set>

TEST(Config, NewInstallationIsWrittenInItsExactForm) {
  Config c;
  c.Secret = "s";
  c.Name = "pc";
  EXPECT_EQ(
      encodeConfig(c),
      "{\n  \"id\": \"\",\n  \"secret\": \"s\",\n  \"name\": \"pc\",\n  \"background\": true,\n"
      "  \"setupDone\": false,\n  \"setupVer\": 0,\n  \"devices\": null\n}");
}

TEST(Config, StoredListIsAnArrayEvenWhenEmptyAndDevicesKeepTheirKeyOrder) {
  Config c;
  c.Devices.emplace();
  EXPECT_NE(encodeConfig(c).find("\"devices\": []"), std::string::npos);
  c.Devices->push_back({"123456789", "Loja", 42, ""});
  EXPECT_NE(
      encodeConfig(c).find(
          "{\n      \"id\": \"123456789\",\n      \"name\": \"Loja\",\n      \"last\": 42\n    }"),
      std::string::npos);
}

TEST(Config, DecodingKeepsDefaultsForAbsentWrongTypedAndUnknownKeys) {
  struct Case {
    const char* text;
    bool decodes;
    bool background;
    std::string name;
  };
  const Case cases[] = {
      {R"({"background": false})", true, false, ""},
      {R"({"name": "Caixa", "extra": [1, 2]})", true, true, "Caixa"},
      {R"({"background": "no", "name": 5})", true, true, ""},
      {"not json", false, true, ""},
      {"[1, 2]", false, true, ""},
      {"", false, true, ""},
  };
  for (const auto& c : cases) {
    Config cfg;
    EXPECT_EQ(decodeConfig(c.text, cfg), c.decodes) << c.text;
    EXPECT_EQ(cfg.Background, c.background) << c.text;
    EXPECT_EQ(cfg.Name, c.name) << c.text;
  }
}

TEST(Config, RoundTripKeepsEveryField) {
  Config c;
  c.ID = "987654321";
  c.Secret = randHex(32);
  c.Name = "Recepção";
  c.Background = false;
  c.SetupDone = true;
  c.SetupVer = 3;
  c.Devices = std::vector<Device>{{"123456789", "A", 2, "", true}, {"223456789", "B", 1, "BAAA"}};
  c.Record = true;
  Config back;
  ASSERT_TRUE(decodeConfig(encodeConfig(c), back));
  EXPECT_EQ(encodeConfig(back), encodeConfig(c));
  EXPECT_TRUE(back.Record);
  EXPECT_TRUE((*back.Devices)[0].Renamed);
  EXPECT_FALSE((*back.Devices)[1].Renamed);
  // Recording every session is the one key beyond the seven, and only when it is on.
  EXPECT_NE(encodeConfig(c).find("\"record\": true"), std::string::npos);
  c.Record = false;
  EXPECT_EQ(encodeConfig(c).find("record"), std::string::npos);
  Config nulled;
  ASSERT_TRUE(decodeConfig(R"({"devices": null})", nulled));
  EXPECT_FALSE(nulled.Devices.has_value());
}

TEST(RandHex, LengthAndAlphabet) {
  EXPECT_EQ(randHex(0), "");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string h = randHex(8);
    ASSERT_EQ(h.size(), 16u);
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos) << h;
    seen.insert(h);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(randHex(32).size(), 64u);
}
