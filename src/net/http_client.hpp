#pragma once
#include "base/result.hpp"

#include <string>

namespace net {

// Once, before any other thread starts.
void init();

// POSTs `body` as JSON through the program's one shared client (connections reused across
// threads). The whole exchange is limited to 15 s, and `heldMs` more for a request the server may
// hold open that long (a held poll); the reply is read up to 4 MiB and cut there. A transport
// failure is the error; any HTTP status counts as an answer.
Result<> postJSON(const std::string& url, const std::string& body, const std::string& userAgent,
                  std::string& reply, long heldMs = 0);

// A GET whose whole exchange is limited to `timeoutMs`; succeeds when any HTTP response arrives.
Result<> probe(const std::string& url, long timeoutMs);

}  // namespace net
