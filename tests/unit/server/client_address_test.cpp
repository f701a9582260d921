#include <gtest/gtest.h>

#include "client_address.hpp"

namespace signalserver {
namespace {

namespace ip = boost::asio::ip;

TEST(ClientAddress, LimitsCountIPv4ByAddressAndIPv6ByItsSlash64) {
  struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"198.51.100.7", "198.51.100.7"},
      {"::ffff:198.51.100.7", "198.51.100.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
  };
  for (auto& c : cases) EXPECT_EQ(limitKey(ip::make_address(c.address)), c.key) << c.address;
}

TEST(ClientAddress, TrustsOnlyTheGivenRanges) {
  auto t = TrustedProxies::parse("127.0.0.1, 10.0.0.0/8,fd00:1::/32,::1");
  ASSERT_TRUE(t) << t.error();
  struct {
    const char* peer;
    bool trusted;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.2", false},
      {"10.255.0.9", true},
      {"11.0.0.1", false},
      {"::ffff:10.1.2.3", true},
      {"fd00:1:ffff::5", true},
      {"fd00:2::5", false},
      {"::1", true},
      {"::2", false},
  };
  for (auto& c : cases) EXPECT_EQ(t->trusts(ip::make_address(c.peer)), c.trusted) << c.peer;

  for (const char* bad :
       {"", "10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0/8", "proxy", "1.2.3.4,"})
    EXPECT_FALSE(TrustedProxies::parse(bad)) << bad;
}

TEST(ClientAddress, TheProxyNamesTheClientInXRealIpOrLastInXForwardedFor) {
  struct {
    const char* realIp;
    const char* forwardedFor;
    const char* client;  // nullptr: none named
  } cases[] = {
      {"203.0.113.5", "", "203.0.113.5"},
      {"203.0.113.5", "1.1.1.1", "203.0.113.5"},
      {"", "1.1.1.1, 203.0.113.5", "203.0.113.5"},  // the first is the client's own say
      {"", "2001:db8::7", "2001:db8::7"},
      {"", "", nullptr},
      {"lixo", "", nullptr},
      {"", "203.0.113.5, lixo", nullptr},
  };
  for (auto& c : cases) {
    auto got = TrustedProxies::forwarded(c.realIp, c.forwardedFor);
    if (!c.client)
      EXPECT_FALSE(got) << c.realIp << " | " << c.forwardedFor;
    else
      EXPECT_EQ(got.value_or(ip::address()), ip::make_address(c.client)) << c.forwardedFor;
  }
}

}  // namespace
}  // namespace signalserver
