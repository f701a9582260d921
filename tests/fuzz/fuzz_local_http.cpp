// One whole request to the local server, as any web page on this computer can send it: parsed as
// a connection parses it (header first, the guard, the route's body limit, then the body), and
// answered by the support edition's routes and JSON endpoints, on a real App in a temporary data
// folder. A handler that throws is a fault: the endpoints read their fields leniently.
#include "host/file_names.hpp"
#include "local/capped_body.hpp"
#include "local/guard.hpp"
#include "local/routes.hpp"
#include "local/services.hpp"
#include "signal/consent.hpp"
#include "temp_host.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace {

const std::string host = "127.0.0.1:4000";

struct Program {
  TempHost& h;
  Consent consent{h.app, h.signal};
  Routes routes;

  explicit Program(TempHost& t) : h(t) {
    h.app.loadConfig();
    h.app.setServing(4000, std::string(48, 'a'));
    routes = buildRoutes(Services{h.app, h.signal, consent, h.hosted}, std::string(48, 'a'));
    // quit ends the process, and setup copies this executable (tens of megabytes with the
    // sanitizers) into the installed place on every call, which took the target down to under a
    // hundred inputs a second; its body is two flags read with boolField, as prompt reads its own.
    // Every other endpoint runs as in the program.
    routes.endpoints.erase(routes.tokenPath + "/api/quit");
    routes.endpoints.erase(routes.tokenPath + "/api/setup");
  }
};

Program& program() {
  static Program* p = new Program(tempHost("fuzz-local"));
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Program& p = program();
  namespace http = boost::beast::http;
  http::request_parser<CappedBody> parser;
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  boost::asio::const_buffer rest(data, size);
  boost::beast::error_code ec;
  rest += parser.put(rest, ec);
  if (ec || !parser.is_header_done()) return 0;

  Response res;
  if (!guard(parser.get(), res, host)) return 0;
  parser.get().body().limit = p.routes.bodyLimit(targetPath(parser.get()));
  parser.eager(true);
  while (!ec && !parser.is_done() && rest.size() > 0) rest += parser.put(rest, ec);
  if (ec || !parser.is_done()) return 0;  // a connection would wait for the rest, then time out

  auto& msg = parser.get();
  if (targetPath(msg) == p.routes.eventsPath) return 0;  // a stream, not an answer
  Request req(std::move(msg.base()), std::move(msg.body().data));
  p.routes.serve(res, req);

  // What a page leaves behind between requests stays bounded: the files it started saving.
  p.h.app.dropUnfinishedSaves();
  std::filesystem::remove_all(receivedFilesDir());
  p.h.runTimers();
  return 0;
}
