#pragma once
// Sending one message to another computer through the signalling server. Consent and the host's
// sessions speak through this; the signalling client implements it.
#include "base/result.hpp"

#include <nlohmann/json.hpp>

#include <string>

class Messenger {
 public:
  virtual ~Messenger() = default;
  // Failure texts are the server's ("offline", "destino", "auth", …) or the connection's.
  virtual Result<> send(const std::string& to, const nlohmann::json& msg) = 0;
};
