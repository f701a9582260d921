#pragma once
#include "base/json_fields.hpp"
#include "local/http.hpp"

// What a JSON endpoint reads of a POST body; the server keeps no more of it than this.
inline constexpr std::size_t jsonBodyLimit = 1 << 20;

// Decodes the first JSON value of a POST body (read up to 1 MiB) into the request object; anything
// that is not an object ending within the limit leaves it empty. Other methods get it empty too.
Handler jsonHandler(JsonEndpoint endpoint);

// Status 200, "application/json", compact JSON with sorted keys and one line feed.
void replyJSON(Response& res, const nlohmann::json& value);

