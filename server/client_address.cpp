#include "client_address.hpp"

#include <charconv>

namespace signalserver {
namespace {

namespace ip = boost::asio::ip;

ip::address_v6 asV6(const ip::address& a) {
  return a.is_v4() ? ip::make_address_v6(ip::v4_mapped, a.to_v4()) : a.to_v6();
}

ip::address unmapped(const ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, a.to_v6());
  return a;
}

bool samePrefix(const ip::address_v6& a, const ip::address_v6& b, unsigned bits) {
  auto x = a.to_bytes(), y = b.to_bytes();
  for (unsigned i = 0; i < 16 && bits > 0; ++i, bits = bits >= 8 ? bits - 8 : 0) {
    unsigned mask = bits >= 8 ? 0xff : (0xff << (8 - bits)) & 0xff;
    if ((x[i] & mask) != (y[i] & mask)) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<ip::address> addressOf(std::string_view text) {
  boost::system::error_code ec;
  auto a = ip::make_address(std::string(trim(text)), ec);
  if (ec) return std::nullopt;
  return unmapped(a);
}

}  // namespace

std::string limitKey(const ip::address& address) {
  ip::address a = unmapped(address);
  if (a.is_v4()) return a.to_string();
  auto bytes = a.to_v6().to_bytes();
  for (unsigned i = 8; i < 16; ++i) bytes[i] = 0;
  return ip::address_v6(bytes).to_string() + "/64";
}

Result<TrustedProxies> TrustedProxies::parse(std::string_view ranges) {
  using R = Result<TrustedProxies>;
  TrustedProxies t;
  for (bool more = !ranges.empty(); more;) {
    auto comma = ranges.find(',');
    std::string_view item = trim(ranges.substr(0, comma));
    more = comma != std::string_view::npos;
    ranges = more ? ranges.substr(comma + 1) : std::string_view();
    auto slash = item.find('/');
    auto address = addressOf(item.substr(0, slash));
    if (!address) return R::failure(std::string(item));
    unsigned width = address->is_v4() ? 32 : 128, prefix = width;
    if (slash != std::string_view::npos) {
      std::string_view bits = item.substr(slash + 1);
      auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
      if (ec != std::errc() || end != bits.data() + bits.size() || bits.empty() || prefix > width)
        return R::failure(std::string(item));
    }
    t.ranges_.push_back(Range{asV6(*address), prefix + (128 - width)});
  }
  if (t.ranges_.empty()) return R::failure("nenhum endereço");
  return t;
}

bool TrustedProxies::trusts(const ip::address& peer) const {
  ip::address_v6 p = asV6(unmapped(peer));
  for (const Range& r : ranges_)
    if (samePrefix(p, r.base, r.prefix)) return true;
  return false;
}

std::optional<ip::address> TrustedProxies::forwarded(std::string_view realIp,
                                                     std::string_view forwardedFor) {
  if (!trim(realIp).empty()) return addressOf(realIp);
  auto comma = forwardedFor.rfind(',');
  std::string_view last =
      comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
  if (trim(last).empty()) return std::nullopt;
  return addressOf(last);
}

}  // namespace signalserver
