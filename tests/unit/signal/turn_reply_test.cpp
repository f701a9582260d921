#include <gtest/gtest.h>

#include "signal/turn_reply.hpp"

namespace {

using nlohmann::json;

TEST(DecodeTurn, TakesAWellFormedRelayAndNothingElse) {
  const json good = {{"urls", {"turn:10.0.0.1:3478"}},
                     {"username", "1800007200:123456789"},
                     {"credential", "IhJ5bdwd9zt8rIXf8VOAattT2nQ="}};
  auto with = [&](const char* key, json value) {
    json t = good;
    t[key] = std::move(value);
    return json{{"ok", true}, {"turn", t}};
  };
  struct {
    const char* what;
    json reply;
    bool taken;
  } cases[] = {
      {"well formed", {{"ok", true}, {"msgs", json::array()}, {"turn", good}}, true},
      {"no relay offered", {{"ok", true}, {"msgs", json::array()}}, false},
      {"null", {{"ok", true}, {"turn", nullptr}}, false},
      {"a list instead of one relay", {{"ok", true}, {"turn", json::array({good})}}, false},
      {"urls not a list", with("urls", "turn:10.0.0.1:3478"), false},
      {"no urls", with("urls", json::array()), false},
      {"a url not text", with("urls", {"turn:10.0.0.1:3478", 5}), false},
      {"empty user name", with("username", ""), false},
      {"credential not text", with("credential", 12), false},
  };
  for (auto& c : cases) {
    auto relays = decodeTurn(c.reply);
    ASSERT_EQ(relays.size(), c.taken ? 1u : 0u) << c.what;
    if (c.taken) {
      EXPECT_EQ(relays[0].urls, std::vector<std::string>{"turn:10.0.0.1:3478"});
      EXPECT_EQ(relays[0].username, "1800007200:123456789");
      EXPECT_EQ(relays[0].credential, "IhJ5bdwd9zt8rIXf8VOAattT2nQ=");
    }
  }
}

}  // namespace
