#include "core/server_settings.hpp"

#include <gtest/gtest.h>

TEST(ServerFile, OnlyTextStartingWithLowerCaseHttpApplies) {
  struct Case {
    const char* text;
    const char* url;  // null: ignored
  };
  const Case cases[] = {
      {"  https://sinal.example/remote/api.php\r\n", "https://sinal.example/remote/api.php"},
      {"http://127.0.0.1:8780/remote/api.php", "http://127.0.0.1:8780/remote/api.php"},
      {"HTTPS://sinal.example/remote/api.php", nullptr},
      {"ftp://sinal.example/", nullptr},
      {"\t\n", nullptr},
  };
  for (const auto& c : cases) {
    std::string url = "built-in";
    EXPECT_EQ(serverFileApplies(c.text, url), c.url != nullptr) << c.text;
    EXPECT_EQ(url, c.url ? c.url : "built-in") << c.text;
  }
}

TEST(IceList, SplitAtRunsOfWhiteSpace) {
  EXPECT_TRUE(splitFields("").empty());
  EXPECT_TRUE(splitFields(" \t\n ").empty());
  EXPECT_EQ(splitFields(" stun:a:1 \t\n turn:b:2  "),
            (std::vector<std::string>{"stun:a:1", "turn:b:2"}));
}
