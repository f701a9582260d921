// The launch address the window opens with: worth one request, within 20 s.
#include "app_on_a_clock.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Launch, ACodeOpensOnceAndOnlyInTime) {
  AppOnAClock a;
  a.app.setServing(4321, std::string(48, 'f'));
  const auto codeOf = [](const std::string& url) {
    const std::string start = "http://127.0.0.1:4321/abrir/";
    EXPECT_EQ(url.rfind(start, 0), 0u) << url;
    return url.substr(start.size());
  };
  const std::string first = codeOf(a.app.launchURL()), second = codeOf(a.app.launchURL());
  EXPECT_NE(first, second);
  EXPECT_TRUE(a.app.redeemLaunch(first));
  EXPECT_FALSE(a.app.redeemLaunch(first)) << "used once";
  EXPECT_FALSE(a.app.redeemLaunch("")) << "no code";
  a.advance(20s);
  EXPECT_FALSE(a.app.redeemLaunch(second)) << "too late";
  const std::string third = codeOf(a.app.launchURL());
  a.advance(19s);
  EXPECT_TRUE(a.app.redeemLaunch(third));
}
