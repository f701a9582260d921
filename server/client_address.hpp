#pragma once
#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace signalserver {

// The name every per-client limit counts by: the address itself for IPv4, its /64 for IPv6, since
// one IPv6 subscriber is handed a whole /64 and can take a new address from it at will. An IPv4
// address seen through an IPv6 socket counts as the IPv4 address.
std::string limitKey(const boost::asio::ip::address& address);

// The proxies whose word is taken for the client's address (--trust-proxy): requests that come
// from one of these ranges are counted by the address the proxy forwards instead of its own.
class TrustedProxies {
 public:
  // "ADDRESS[/PREFIX]" items separated by commas, IPv4 or IPv6, e.g. "127.0.0.1,10.0.0.0/8,::1".
  static Result<TrustedProxies> parse(std::string_view ranges);

  bool empty() const { return ranges_.empty(); }
  bool trusts(const boost::asio::ip::address& peer) const;

  // The client a trusted proxy speaks for: X-Real-IP when set, else the last address of
  // X-Forwarded-For (the one the proxy added itself; those before it are the client's own say).
  // nullopt when neither holds an address.
  static std::optional<boost::asio::ip::address> forwarded(std::string_view realIp,
                                                           std::string_view forwardedFor);

 private:
  struct Range {
    boost::asio::ip::address_v6 base;  // IPv4 ranges are kept as IPv4-mapped IPv6
    unsigned prefix;                   // in bits of the IPv6 form
  };
  std::vector<Range> ranges_;
};

}  // namespace signalserver
