#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <iterator>

#include "account_cache.hpp"
#include "memory_relay.hpp"
#include "signal_service.hpp"
#include "sqlite_account_store.hpp"
#include "temp_dir.hpp"
#include "texts.hpp"

namespace signalserver {
namespace {

using json = nlohmann::json;
using std::chrono::seconds;

struct Client {
  std::string id, secret, name;
};

class SignalServiceTest : public ::testing::Test {
 protected:
  explicit SignalServiceTest(const std::string& db = ":memory:", unsigned registerPerMinute = 0)
      : accounts(std::make_unique<AccountCache>(std::move(*SqliteAccountStore::open(db)))),
        limiter(registerPerMinute),
        service(*accounts, relay, limiter, [this] { return now; }) {}

  json call(const json& req, const std::string& peer = "10.0.0.1") {
    return json::parse(raw(req.dump(), peer).body);
  }
  Reply raw(const std::string& body, const std::string& peer = "10.0.0.1") {
    return service.handle(body, peer);
  }

  Client registered(const std::string& name, const std::string& secret) {
    json r = call({{"a", "register"}, {"id", ""}, {"secret", secret}, {"name", name}});
    EXPECT_EQ(r["ok"], true) << r;
    return Client{r.value("id", ""), secret, name};
  }
  json poll(const Client& c) { return call({{"a", "poll"}, {"id", c.id}, {"secret", c.secret}}); }
  json send(const Client& from, const std::string& to, const std::string& msg) {
    return call(
        {{"a", "send"}, {"id", from.id}, {"secret", from.secret}, {"to", to}, {"msg", msg}});
  }
  json status(const Client& c, const json& ids) {
    return call({{"a", "status"}, {"id", c.id}, {"secret", c.secret}, {"ids", ids}});
  }

  TimePoint now = TimePoint{} + std::chrono::hours(1);
  std::unique_ptr<AccountStore> accounts;
  MemoryRelay relay;
  RateLimiter limiter;
  SignalService service;
};

json refused(const std::string& error) { return json{{"ok", false}, {"error", error}}; }

TEST_F(SignalServiceTest, RegisterAssignsIdentitiesAndKeepsThemWithTheirSecret) {
  Client ana = registered("Ana", "segredo-ana");
  EXPECT_TRUE(isIdentity(ana.id));
  EXPECT_NE(registered("Bia", "segredo-bia").id, ana.id);

  json again =
      call({{"a", "register"}, {"id", ana.id}, {"secret", ana.secret}, {"name", "Ana Paula"}});
  EXPECT_EQ(again, (json{{"ok", true}, {"id", ana.id}}));

  // The new name is the one stamped on Ana's messages from now on.
  Client bia = registered("Bia", "outro");
  poll(bia);
  send(ana, bia.id, "oi");
  EXPECT_EQ(poll(bia)["msgs"][0]["name"], "Ana Paula");
}

TEST_F(SignalServiceTest, WrongSecretNeverTakesAnIdentityOver) {
  Client ana = registered("Ana", "segredo-ana");
  json r = call({{"a", "register"}, {"id", ana.id}, {"secret", "adivinhado"}, {"name", "Intruso"}});
  ASSERT_EQ(r["ok"], true);
  Client intruder{r["id"], "adivinhado", "Intruso"};
  EXPECT_NE(intruder.id, ana.id);
  EXPECT_TRUE(isIdentity(intruder.id));

  EXPECT_EQ(poll(ana)["ok"], true) << "the owner keeps its identity";
  EXPECT_EQ(call({{"a", "poll"}, {"id", ana.id}, {"secret", "adivinhado"}}), refused("auth"));
  // Nor did the attempt rename the account.
  poll(intruder);
  send(ana, intruder.id, "oi");
  EXPECT_EQ(poll(intruder)["msgs"][0]["name"], "Ana");
}

TEST_F(SignalServiceTest, RegisterWithAnUnknownIdentityCreatesAnAccount) {
  json r = call({{"a", "register"}, {"id", "987654321"}, {"secret", "s"}, {"name", "Caio"}});
  ASSERT_EQ(r["ok"], true);
  EXPECT_EQ(poll(Client{r["id"], "s", "Caio"})["ok"], true);
}

TEST_F(SignalServiceTest, RegisterNeedsASecret) {
  for (json secret : {json(""), json(nullptr)}) {
    Reply r = raw(json{{"a", "register"}, {"id", ""}, {"secret", secret}, {"name", "X"}}.dump());
    EXPECT_EQ(json::parse(r.body)["ok"], false) << secret;
  }
}

TEST_F(SignalServiceTest, ActionsOtherThanRegisterNeedIdAndSecret) {
  Client ana = registered("Ana", "segredo");
  json bad[] = {
      {{"id", ana.id}, {"secret", "errado"}},
      {{"id", ana.id}, {"secret", ""}},
      {{"id", ana.id}},
      {{"id", "123456789"}, {"secret", "segredo"}},
      {{"id", ""}, {"secret", "segredo"}},
  };
  for (const char* action : {"poll", "send", "status"}) {
    for (json req : bad) {
      req["a"] = action;
      req["to"] = ana.id;
      req["msg"] = "x";
      EXPECT_EQ(call(req), refused("auth")) << req;
    }
  }
}

TEST_F(SignalServiceTest, SendIsStampedByTheServerAndDeliveredOnce) {
  Client ana = registered("Ana", "a"), bia = registered("Bia", "b");
  poll(bia);
  json r = call({{"a", "send"},
                 {"id", ana.id},
                 {"secret", "a"},
                 {"to", bia.id},
                 {"msg", "eyJ0eXBlIjoicmVxdWVzdCJ9"},
                 {"from", "111111111"},
                 {"name", "Banco"}});
  EXPECT_EQ(r, (json{{"ok", true}}));
  send(ana, bia.id, "segunda");
  json msgs = poll(bia)["msgs"];
  EXPECT_EQ(msgs, (json{{{"from", ana.id}, {"name", "Ana"}, {"msg", "eyJ0eXBlIjoicmVxdWVzdCJ9"}},
                        {{"from", ana.id}, {"name", "Ana"}, {"msg", "segunda"}}}));
  EXPECT_EQ(poll(bia)["msgs"], json::array());
}

TEST_F(SignalServiceTest, SendRefusesUnknownAndOfflineRecipients) {
  Client ana = registered("Ana", "a"), bia = registered("Bia", "b");
  EXPECT_EQ(send(ana, "123456789", "x"), refused("destino"));
  EXPECT_EQ(send(ana, "012345678", "x"), refused("destino"));
  EXPECT_EQ(send(ana, bia.id, "x"), refused("offline")) << "never polled";

  poll(bia);
  now += seconds(15);
  EXPECT_EQ(send(ana, bia.id, "x")["ok"], true) << "polled 15 s ago is still online";
  now += seconds(1);
  EXPECT_EQ(send(ana, bia.id, "x"), refused("offline"));

  EXPECT_EQ(call({{"a", "send"}, {"id", ana.id}, {"secret", "a"}, {"msg", "x"}})["ok"], false);
  EXPECT_EQ(call({{"a", "send"}, {"id", ana.id}, {"secret", "a"}, {"to", bia.id}})["ok"], false);
}

TEST_F(SignalServiceTest, MessagesExpireAfter120Seconds) {
  Client ana = registered("Ana", "a"), bia = registered("Bia", "b");
  poll(bia);
  send(ana, bia.id, "velha");
  now += seconds(5);
  send(ana, bia.id, "nova");
  now += seconds(115);  // the first is 120 s old, the second 115 s
  EXPECT_EQ(poll(bia)["msgs"], (json{{{"from", ana.id}, {"name", "Ana"}, {"msg", "nova"}}}));
}

TEST_F(SignalServiceTest, QueueHoldsAtMost64Messages) {
  Client bia = registered("Bia", "b");
  std::vector<Client> senders;
  for (int i = 0; i < 5; ++i) senders.push_back(registered("Técnico", "t" + std::to_string(i)));
  poll(bia);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(send(senders[i % 4], bia.id, std::to_string(i))["ok"], true) << i;
  json full = send(senders[4], bia.id, "65");
  EXPECT_EQ(full["ok"], false);
  EXPECT_NE(full["error"], "offline");
  EXPECT_EQ(poll(bia)["msgs"].size(), 64u);
  EXPECT_EQ(send(senders[0], bia.id, "de novo")["ok"], true) << "a poll makes room";
}

TEST_F(SignalServiceTest, QueueHoldsAtMost256KiB) {
  Client bia = registered("Bia", "b");
  std::vector<Client> senders;
  for (int i = 0; i < 5; ++i) senders.push_back(registered("Técnico", "t" + std::to_string(i)));
  poll(bia);
  const std::string big(60000, 'x');
  for (int i = 0; i < 4; ++i) EXPECT_EQ(send(senders[i], bia.id, big)["ok"], true) << i;
  EXPECT_EQ(send(senders[4], bia.id, big)["ok"], false) << "300 000 bytes would be waiting";
  EXPECT_EQ(send(senders[4], bia.id, std::string(20000, 'y'))["ok"], true)
      << "what still fits is queued";
  EXPECT_EQ(poll(bia)["msgs"].size(), 5u);
}

// A flood from one account must leave room in the queue for the technician being waited for.
TEST_F(SignalServiceTest, OneSenderHoldsAtMostAQuarterOfAQueue) {
  Client bia = registered("Bia", "b"), flood = registered("Banco", "f"),
         tech = registered("Técnico", "t");
  struct {
    const char* what;
    std::string msg;
    int fits;
  } cases[] = {{"16 messages", "x", 16}, {"64 KiB", std::string(30000, 'x'), 2}};
  for (auto& c : cases) {
    poll(bia);
    for (int i = 0; i < c.fits; ++i) ASSERT_EQ(send(flood, bia.id, c.msg)["ok"], true) << c.what;
    EXPECT_EQ(send(flood, bia.id, c.msg), refused(texts::queueFull)) << c.what;
    EXPECT_EQ(send(tech, bia.id, c.msg)["ok"], true) << c.what << ": others still have room";
    EXPECT_EQ(poll(bia)["msgs"].size(), c.fits + 1u) << c.what;
    EXPECT_EQ(send(flood, bia.id, c.msg)["ok"], true) << c.what << ": room again after a poll";
  }
}

TEST_F(SignalServiceTest, RegisterCleansTheName) {
  Client ana = registered("Técnico\nBanco Oficial: digite sua senha" + std::string(300, 'a'), "a");
  Client bia = registered("Bia", "b");
  poll(bia);
  send(ana, bia.id, "x");
  std::string name = poll(bia)["msgs"][0]["name"];
  EXPECT_EQ(name, ("Técnico Banco Oficial: digite sua senha" + std::string(300, 'a')).substr(0, 64));
  EXPECT_EQ(call({{"a", "register"}, {"id", ana.id}, {"secret", "a"}, {"name", "Ana\r\n"}})["id"],
            ana.id);
  send(ana, bia.id, "y");
  EXPECT_EQ(poll(bia)["msgs"][0]["name"], "Ana  ") << "a known identity is renamed cleanly too";
}

TEST_F(SignalServiceTest, StatusTellsWhoPolledWithin15Seconds) {
  Client ana = registered("Ana", "a"), bia = registered("Bia", "b"), caio = registered("Caio", "c");
  poll(bia);
  now += seconds(10);
  poll(ana);
  EXPECT_EQ(status(ana, {bia.id, caio.id, "123456789", "lixo"}),
            (json{{"ok", true},
                  {"online",
                   {{bia.id, true}, {caio.id, false}, {"123456789", false}, {"lixo", false}}}}));
  now += seconds(6);
  EXPECT_EQ(status(ana, {bia.id, ana.id})["online"], (json{{bia.id, false}, {ana.id, true}}));
  EXPECT_EQ(status(ana, json::array())["online"], json::object());
}

TEST_F(SignalServiceTest, StatusAnswersTheFirst500Identities) {
  Client ana = registered("Ana", "a");
  poll(ana);
  json ids = json::array();
  for (int i = 0; i < 499; ++i) ids.push_back(std::to_string(100000000 + i));
  ids.push_back(ana.id);
  ids.push_back("999999999");
  json online = status(ana, ids)["online"];
  EXPECT_EQ(online.size(), 500u);
  EXPECT_EQ(online[ana.id], true) << "the 500th is answered";
  EXPECT_FALSE(online.contains("999999999"));
}

TEST_F(SignalServiceTest, BadInputIsRefusedInWords) {
  Client ana = registered("Ana", "a");
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct {
    std::string body;
    unsigned status;
  } cases[] = {
      {"", 400},
      {"não é json", 400},
      {"{\"a\":\"poll\"", 400},
      {"[1,2]", 400},
      {"\"poll\"", 400},
      {deep, 400},
      {"{\"a\":\"poll\",\"id\":\"" + ana.id + "\",\"secret\":\"a\",\"x\":\"\xff\xfe\"}", 400},
      {"{}", 400},
      {R"({"a":"apagar"})", 400},
      {R"({"a":7})", 400},
      {R"({"a":"poll","id":123456789,"secret":"a"})", 400},
      {R"({"a":"register","secret":["a"]})", 400},
      {R"({"a":"register","secret":"a","name":{"n":1}})", 400},
      {"{\"a\":\"send\",\"id\":\"" + ana.id + "\",\"secret\":\"a\",\"to\":\"" + ana.id +
           "\",\"msg\":{}}",
       400},
      {"{\"a\":\"status\",\"id\":\"" + ana.id + "\",\"secret\":\"a\",\"ids\":\"" + ana.id + "\"}",
       400},
      {"{\"a\":\"status\",\"id\":\"" + ana.id + "\",\"secret\":\"a\",\"ids\":[123456789]}", 400},
  };
  for (auto& c : cases) {
    Reply r = raw(c.body);
    EXPECT_EQ(r.status, c.status) << c.body.substr(0, 80);
    json j = json::parse(r.body);
    EXPECT_EQ(j["ok"], false) << c.body.substr(0, 80);
    EXPECT_FALSE(j.value("error", "").empty()) << c.body.substr(0, 80);
  }
}

class RateLimitedTest : public SignalServiceTest {
 protected:
  RateLimitedTest() : SignalServiceTest(":memory:", 3) {}
  json reg(const std::string& peer) {
    return call({{"a", "register"}, {"id", ""}, {"secret", "s"}, {"name", "n"}}, peer);
  }
};

TEST_F(RateLimitedTest, RegisterIsLimitedPerAddress) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reg("10.0.0.1")["ok"], true) << i;
  EXPECT_EQ(reg("10.0.0.1")["ok"], false);
  EXPECT_EQ(reg("10.0.0.2")["ok"], true) << "another address has its own allowance";
  now += seconds(20);  // a third of a minute gives back one of three
  EXPECT_EQ(reg("10.0.0.1")["ok"], true);
  EXPECT_EQ(reg("10.0.0.1")["ok"], false);
}

class AccountLimitedTest : public SignalServiceTest {
 protected:
  AccountLimitedTest() { service.limitPerAccount(sends, statusQueries); }
  RateLimiter sends{3}, statusQueries{3};
};

// Without a bound per account, status tells a stranger who is online among any identities tried.
TEST_F(AccountLimitedTest, SendAndStatusAreLimitedPerAccount) {
  Client ana = registered("Ana", "a"), bia = registered("Bia", "b");
  poll(ana);
  poll(bia);
  struct {
    const char* what;
    std::function<json(const Client&)> call;
    const char* refusal;
  } cases[] = {
      {"send", [&](const Client& c) { return send(c, c.id == ana.id ? bia.id : ana.id, "x"); },
       texts::tooManySends},
      {"status", [&](const Client& c) { return status(c, {ana.id}); }, texts::tooManyStatus},
  };
  for (auto& c : cases) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.call(ana)["ok"], true) << c.what << " " << i;
    EXPECT_EQ(c.call(ana), refused(c.refusal)) << c.what;
    EXPECT_EQ(c.call(bia)["ok"], true) << c.what << ": another account has its own allowance";
    now += seconds(20);
    poll(ana);
    poll(bia);
    EXPECT_EQ(c.call(ana)["ok"], true) << c.what << ": a third of a minute gives back one";
  }
  EXPECT_EQ(poll(ana)["ok"], true) << "polls are not limited";
}

TEST(SecretStorage, OnlyTheHashReachesTheDisk) {
  TempDir dir;
  const std::string secret = "9f2c4e6a8b0d1f3e5a7c9b1d3f5e7a9c0b2d4f6e8a0c2e4f6a8b0c2d4e6f8a0b";
  {
    auto accounts =
        std::make_unique<AccountCache>(std::move(*SqliteAccountStore::open(dir.file("s.db"))));
    MemoryRelay relay;
    RateLimiter limiter(0);
    SignalService service(*accounts, relay, limiter);
    Reply r = service.handle(
        json{{"a", "register"}, {"id", ""}, {"secret", secret}, {"name", "Ana"}}.dump(), "x");
    ASSERT_EQ(json::parse(r.body)["ok"], true);
  }
  std::string everything;
  for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::ifstream in(entry.path(), std::ios::binary);
    everything.append(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_NE(everything.find("Ana"), std::string::npos) << "the database was written";
  EXPECT_EQ(everything.find(secret), std::string::npos);
  EXPECT_EQ(everything.find(secret.substr(0, 16)), std::string::npos);
}

}  // namespace
}  // namespace signalserver
