#pragma once
// A poll reply's messages, decoded before anything acts on them.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

struct PolledMessage {
  std::string from, name;
  nlohmann::json msg;  // always an object
};

// The messages of a poll reply, in order. "msgs" may be absent, null or empty; an entry whose
// fields are not all text (or null) makes the whole reply invalid (nullopt). An entry whose "msg"
// is not padded standard base64 of a JSON object is dropped without a word. The sender's name
// comes cleaned (peer_name.hpp): nothing after this shows it raw.
std::optional<std::vector<PolledMessage>> decodePollReply(const nlohmann::json& reply);
