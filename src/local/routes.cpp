#include "local/routes.hpp"

#include "core/build.hpp"
#include "base/ui_files.hpp"
#include "core/app.hpp"
#include "local/services.hpp"

namespace {

// Answers carry nosniff, so browsers go by this type: a script or style sheet with an ending not
// listed here would not load.
const char* contentType(std::string_view name) {
  auto ends = [&](std::string_view ext) {
    return name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".png")) return "image/png";
  if (ends(".ico")) return "image/x-icon";
  return "application/octet-stream";
}

void plain(Response& res, http::status status, const std::string& body) {
  res.result(status);
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = body;
  res.prepare_payload();
}

void serveFile(Response& res, const std::string& name) {
  std::string file = name.empty() ? "index.html" : name;
  // Names are compared with a built-in table that ends at a null name; no path reaches the disk,
  // so "../x" is just an unknown name.
  for (const UiFile* f = uiFiles; f->name; ++f) {
    if (file == f->name) {
      res.result(http::status::ok);
      res.set(http::field::content_type, contentType(file));
      res.body().assign(reinterpret_cast<const char*>(f->data), f->size);
      res.prepare_payload();
      return;
    }
  }
  plain(res, http::status::not_found, "404 page not found\n");
}

}  // namespace

void Routes::serve(Response& res, const Request& req) const {
  std::string path = targetPath(req);
  if (auto it = endpoints.find(path); it != endpoints.end()) {
    it->second.handler(res, req);
    return;
  }
  if (path == tokenPath) {
    res.result(http::status::moved_permanently);
    res.set(http::field::location, tokenPath + "/");
    res.set(http::field::content_type, "text/html; charset=utf-8");
    res.body() = "<a href=\"" + tokenPath + "/\">Moved Permanently</a>.\n";
    res.prepare_payload();
    return;
  }
  if (const std::string launch = launchPath; path.rfind(launch, 0) == 0) {
    // A code is spent by its first request, in time or late; an unknown one reads as 404.
    if (redeemLaunch && redeemLaunch(path.substr(launch.size()))) {
      res.result(http::status::see_other);
      res.set(http::field::location, tokenPath + "/");
      res.set("Referrer-Policy", "no-referrer");
      res.prepare_payload();
      return;
    }
  }
  if (path.rfind(tokenPath + "/", 0) == 0) {
    serveFile(res, path.substr(tokenPath.size() + 1));
    return;
  }
  plain(res, http::status::not_found, "404 page not found\n");
}

std::size_t Routes::bodyLimit(const std::string& path) const {
  auto it = endpoints.find(path);
  return it == endpoints.end() ? 0 : it->second.bodyLimit;
}

Routes buildRoutes(const Services& services, const std::string& token) {
  Routes r;
  r.tokenPath = "/" + token;
  r.eventsPath = r.tokenPath + "/api/events";
  r.redeemLaunch = [&app = services.app](const std::string& code) { return app.redeemLaunch(code); };
  addCoreEndpoints(services, r);
  addHistoryEndpoint(services, r);
  if (isSupport()) {
    addSignalEndpoints(services, r);
    addFileEndpoints(services, r);
    addCaptureEndpoint(services, r);
    addRecordingEndpoint(services, r);
  }
  return r;
}
