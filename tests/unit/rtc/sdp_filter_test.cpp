#include "rtc/sdp_filter.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

const std::string kHead =
    "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n";
const std::string kMdns =
    "a=candidate:1 1 udp 2113937151 3f2a7c1e-0b7d-4c55-9d1e-8e1f0c2b9a11.local 54321 typ host "
    "generation 0 network-cost 999\r\n";
const std::string kV4 = "a=candidate:2 1 udp 2113939711 127.0.0.1 50000 typ host generation 0\r\n";
const std::string kV6 = "a=candidate:3 1 udp 2113939711 ::1 50001 typ host generation 0\r\n";
const std::string kTail = "a=sctp-port:5000\r\na=max-message-size:262144\r\n";

TEST(StripMdnsCandidates, DropsOnlyCandidateLinesWhoseAddressIsAnMdnsName) {
  const Case cases[] = {
      {"mDNS host candidate among address candidates", kHead + kMdns + kV4 + kV6 + kTail,
       kHead + kV4 + kV6 + kTail},
      {"upper-case suffix", kHead + "a=candidate:1 1 udp 1 ABC.LOCAL 9 typ host\r\n" + kTail,
       kHead + kTail},
      {"LF line endings",
       "v=0\n"
       "a=candidate:1 1 udp 1 x.local 9 typ host\n"
       "a=mid:0\n",
       "v=0\n"
       "a=mid:0\n"},
      {"last line without a line break", kHead + "a=candidate:1 1 tcp 1 x.local 9 typ host", kHead},
      {"address candidate whose related address is an mDNS name",
       kHead + "a=candidate:4 1 udp 1 127.0.0.1 9 typ srflx raddr x.local rport 9\r\n",
       kHead + "a=candidate:4 1 udp 1 127.0.0.1 9 typ srflx raddr x.local rport 9\r\n"},
      {"other lines naming a .local host", "o=- 1 2 IN IP4 pc.local\r\nc=IN IP4 pc.local\r\n",
       "o=- 1 2 IN IP4 pc.local\r\nc=IN IP4 pc.local\r\n"},
      {"address that merely contains local", kHead + "a=candidate:5 1 udp 1 local 9 typ host\r\n",
       kHead + "a=candidate:5 1 udp 1 local 9 typ host\r\n"},
      {"truncated candidate line", "a=candidate:1 1 udp\r\n", "a=candidate:1 1 udp\r\n"},
      {"empty offer", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rtc::stripMdnsCandidates(c.in), c.out) << c.name;
}

}  // namespace
