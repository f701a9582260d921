#include <gtest/gtest.h>

#include "options.hpp"

namespace signalserver {
namespace {

TEST(Options, Defaults) {
  auto o = parseOptions({});
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->host, "127.0.0.1");
  EXPECT_EQ(o->port, 8780);
  EXPECT_EQ(o->db, "brevanto-signal.db");
  EXPECT_EQ(o->registerPerMinute, 30u);
}

TEST(Options, Listen) {
  struct {
    std::vector<std::string> args;
    const char* host;
    unsigned short port;
  } cases[] = {
      {{"--listen", "127.0.0.1:0"}, "127.0.0.1", 0},
      {{"--listen=0.0.0.0:443"}, "0.0.0.0", 443},
      {{"--listen", "[::1]:8780"}, "::1", 8780},
      {{"--listen", "localhost:9000"}, "localhost", 9000},
  };
  for (auto& c : cases) {
    auto o = parseOptions(c.args);
    ASSERT_TRUE(o) << c.args[0] << " " << o.error();
    EXPECT_EQ(o->host, c.host);
    EXPECT_EQ(o->port, c.port);
  }
}

TEST(Options, Refusals) {
  std::vector<std::string> cases[] = {
      {"--listen", "127.0.0.1"},
      {"--listen", "127.0.0.1:65536"},
      {"--listen", ":80"},
      {"--listen", "[::1:80"},
      {"--listen"},
      {"--porta", "1"},
      {"positional"},
      {"--tls-cert", "c.pem"},
      {"--register-limit", "-1"},
      {"--threads", "0"},
      {"--max-conns", "muitas"},
      {"--max-conns-per-address", "0"},
      {"--trust-proxy", "10.0.0.0/33"},
      {"--trust-proxy", "proxy.example"},
      {"--send-limit", "-1"},
      {"--db", ""},
      {"--turn-url", "turn:relay.example:3478"},
      {"--turn-secret-file", "segredo"},
      {"--turn-url", "relay.example:3478", "--turn-secret-file", "segredo"},
  };
  for (auto& args : cases)
    EXPECT_FALSE(parseOptions(args)) << args[0] << (args.size() > 1 ? " " + args[1] : "");
}

TEST(Options, Everything) {
  auto o = parseOptions({"--db", "/tmp/x.db", "--tls-cert", "c.pem", "--tls-key=k.pem",
                         "--register-limit", "0", "--max-conns", "10", "--threads", "4",
                         "--turn-url", "turns:relay.example:5349", "--turn-secret-file", "s",
                         "--max-conns-per-address", "3", "--trust-proxy", "127.0.0.1,fd00::/8",
                         "--send-limit", "7", "--status-limit=0"});
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->db, "/tmp/x.db");
  EXPECT_EQ(o->tlsCert, "c.pem");
  EXPECT_EQ(o->tlsKey, "k.pem");
  EXPECT_EQ(o->registerPerMinute, 0u);
  EXPECT_EQ(o->maxConnections, 10u);
  EXPECT_EQ(o->threads, 4u);
  EXPECT_EQ(o->turnUrl, "turns:relay.example:5349");
  EXPECT_EQ(o->turnSecretFile, "s");
  EXPECT_EQ(o->maxConnectionsPerAddress, 3u);
  EXPECT_EQ(o->trustProxy, "127.0.0.1,fd00::/8");
  EXPECT_EQ(o->sendPerMinute, 7u);
  EXPECT_EQ(o->statusPerMinute, 0u);
  EXPECT_TRUE(parseOptions({"--help"})->help);
}

}  // namespace
}  // namespace signalserver
