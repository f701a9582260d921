#include "local/json_handler.hpp"

#include <algorithm>
#include <sstream>

namespace {

// Parses the first JSON value of `text`; whatever follows it is ignored.
nlohmann::json firstValue(std::string_view text) {
  std::istringstream in{std::string(text)};
  nlohmann::json v;
  try {
    in >> v;  // a non-strict parse: stops after the first complete value
  } catch (const nlohmann::json::exception&) {
    return nlohmann::json::object();
  }
  return v.is_object() ? v : nlohmann::json::object();
}

}  // namespace

Handler jsonHandler(JsonEndpoint endpoint) {
  return [endpoint = std::move(endpoint)](Response& res, const Request& req) {
    nlohmann::json body = nlohmann::json::object();
    if (req.method_string() == "POST") {
      const std::string& raw = req.body();
      body = firstValue(std::string_view(raw).substr(0, std::min(raw.size(), jsonBodyLimit)));
    }
    endpoint(res, req, body);
  };
}

void replyJSON(Response& res, const nlohmann::json& value) {
  res.result(http::status::ok);
  res.set(http::field::content_type, "application/json");
  res.body() = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  res.prepare_payload();
}

