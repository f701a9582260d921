/*
 * Checks the Host and Origin headers before a request goes further and fills the response to
 * match.
 */
#include "local/guard.hpp"

bool guard(const RequestHeader& req, Response& res, const std::string& host) {
  auto hostHdr = req.find(http::field::host);
  bool hostOk = hostHdr != req.end() && hostHdr->value() == host;
  auto origin = req.find(http::field::origin);
  // A POST without an Origin is refused too; other methods pass whatever theirs is.
  bool originOk =
      req.method_string() != "POST" || (origin != req.end() && origin->value() == "http://" + host);
  if (hostOk && originOk) {
    setGuardHeaders(res);
    return true;
  }
  res.result(http::status::forbidden);
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set("X-Content-Type-Options", "nosniff");
  res.body() = "forbidden\n";
  res.prepare_payload();
  return false;
}
