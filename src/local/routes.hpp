#pragma once
#include "local/http.hpp"

#include <map>
#include <string>

class App;

// The local API's routes under the token path T = "/" + token.
struct Routes {
  std::string tokenPath;                     // T
  std::map<std::string, Handler> endpoints;  // exact paths T + "/api/" + name
  std::string eventsPath;                    // T + "/api/events", served as a stream

  // Answers a request that is not the event stream: an endpoint, an interface file, the 301 for
  // T itself, or 404.
  void serve(Response& res, const Request& req) const;
};

Routes buildRoutes(App& app);

// Endpoint tables, one per area.
void addCoreEndpoints(App& app, Routes& r);
void addSignalEndpoints(App& app, Routes& r);
