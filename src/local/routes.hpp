#pragma once
#include "local/http.hpp"
#include "local/json_handler.hpp"

#include <functional>
#include <map>
#include <string>

struct Services;

// One endpoint: its handler and how much of a request body it reads. The server keeps at most
// that many bytes of a body for it and reads the rest away unstored.
struct Route {
  Handler handler;
  std::size_t bodyLimit = jsonBodyLimit;

  Route() = default;
  Route(Handler h, std::size_t limit = jsonBodyLimit) : handler(std::move(h)), bodyLimit(limit) {}
};

// The local API's routes under the token path T = "/" + token.
struct Routes {
  std::string tokenPath;                   // T
  std::map<std::string, Route> endpoints;  // exact paths T + "/api/" + name
  std::string eventsPath;                  // T + "/api/events", served as a stream
  // The launch addresses "/abrir/" + code: a code it accepts is answered with a redirect to T + "/".
  std::function<bool(const std::string& code)> redeemLaunch;

  // How many body bytes a request to `path` may leave in memory: its endpoint's limit, and none
  // for the interface files, the event stream and unknown paths, which read no body.
  std::size_t bodyLimit(const std::string& path) const;

  // Answers a request that is not the event stream: an endpoint, an interface file, the 301 for
  // T itself, the 303 of a launch address, or 404.
  void serve(Response& res, const Request& req) const;
};

Routes buildRoutes(const Services& services, const std::string& token);

// Endpoint tables, one per area.
void addCoreEndpoints(const Services& services, Routes& r);
void addSignalEndpoints(const Services& services, Routes& r);
void addFileEndpoints(const Services& services, Routes& r);
void addCaptureEndpoint(const Services& services, Routes& r);
void addRecordingEndpoint(const Services& services, Routes& r);
void addHistoryEndpoint(const Services& services, Routes& r);
