/*
 * Splits a request target into its path, left undecoded, and its query parameters, decoded as form
 * text.
 */
#include "local/http.hpp"

#include "base/hex.hpp"

namespace {

// An escape cut short or with bad digits is kept as text: "%41" gives "A", "%4" stays "%4".
std::string percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::string targetPath(const RequestHeader& req) {
  std::string_view t = req.target();
  return std::string(t.substr(0, t.find('?')));
}

std::string queryParam(const RequestHeader& req, const std::string& key) {
  std::string_view t = req.target();
  auto q = t.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = t.substr(q + 1);
  // Pairs are cut at & and = before decoding, so an escaped %26 stays inside its value; of
  // repeated keys the first wins.
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    if (percentDecode(pair.substr(0, eq)) == key)
      return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return {};
}
