#pragma once
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace http = boost::beast::http;

using RequestHeader = http::request_header<>;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// An ordinary request handler: fills the answer to one request.
using Handler = std::function<void(Response&, const Request&)>;

// An endpoint behind jsonHandler: also receives the decoded request object (empty when none).
using JsonEndpoint = std::function<void(Response&, const Request&, const nlohmann::json&)>;

// The request target split at "?".
std::string targetPath(const RequestHeader& req);
// The value of query parameter `key` (percent-decoded), or empty text.
std::string queryParam(const RequestHeader& req, const std::string& key);
