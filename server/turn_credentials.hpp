#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "result.hpp"

namespace signalserver {

// Short-lived credentials for a TURN relay that shares a secret with this server (coturn's
// use-auth-secret): the user name is "expiry:identity", expiry in Unix seconds, and the password is
// the base64 of HMAC-SHA1(secret, user name), which the relay checks on its own.
//
// The expiry is rounded up to a whole hour and lies one to two hours ahead, so every reply within
// the same hour carries the same credentials: a client that keeps the latest it was given always
// holds valid ones, and only sees them change once an hour.
class TurnCredentials {
 public:
  TurnCredentials(std::string url, std::string secret);

  // Reads the shared secret from a file (surrounding blanks and line ends dropped).
  static Result<TurnCredentials> fromFile(std::string url, const std::string& secretFile);

  // {"urls": [url], "username": …, "credential": …}: the shape of a WebRTC ICE server entry.
  nlohmann::json issue(const std::string& identity, std::int64_t unixNow) const;

  static std::int64_t expiryFor(std::int64_t unixNow);

 private:
  std::string url_;
  std::string secret_;
};

}  // namespace signalserver
