#pragma once
// The relay a register or poll reply offers, decoded before anything acts on it.
#include <nlohmann/json.hpp>

#include <vector>

#include "core/turn_server.hpp"

// The reply's "turn" ({"urls": [text], "username": text, "credential": text}) as one relay. None
// when the field is absent (a server without a relay) or not of that shape: a relay is an extra
// path, and a malformed offer of one must not cost the poll.
std::vector<TurnServer> decodeTurn(const nlohmann::json& reply);
