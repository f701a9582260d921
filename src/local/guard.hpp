#pragma once
#include "local/http.hpp"

// The guard in front of every route: the Host header must be exactly `host` ("127.0.0.1:PORT"),
// and a POST must carry exactly the Origin "http://" + host. It looks at the request line and
// headers only, so the server runs it before reading any body. Fills a 403 answer and returns
// false otherwise; on success sets the headers every answer carries.
bool guard(const RequestHeader& req, Response& res, const std::string& host);

// Headers set on every answer that passed the guard.
template <class Fields>
void setGuardHeaders(Fields& f) {
  f.set(http::field::cache_control, "no-store");
  f.set("X-Content-Type-Options", "nosniff");
}
