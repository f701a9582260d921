#include "core/app.hpp"
#include "core/task.hpp"
#include "local/event_stream.hpp"
#include "local/guard.hpp"
#include "local/routes.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Large enough for the save endpoint's 64 MiB of file data per request.
constexpr std::uint64_t maxBody = 64ull * 1024 * 1024 + 4096;

struct Server {
  App& app;
  Routes routes;
  std::string host;
};

// One connection on a task of its own, with its own io_context so that the event stream can wait
// for messages, its ping and the page's departure at once.
struct Conn {
  std::unique_ptr<asio::io_context> ioc = std::make_unique<asio::io_context>(1);
  tcp::socket sock{*ioc};
};

void serveConnection(const Server& srv, tcp::socket& sock) {
  boost::beast::flat_buffer buf;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(maxBody);
    boost::system::error_code ec;
    http::read(sock, buf, parser, ec);
    if (ec == http::error::body_limit) {
      Response res{http::status::payload_too_large, 11};
      res.keep_alive(false);
      res.prepare_payload();
      http::write(sock, res, ec);
      return;
    }
    if (ec) return;
    Request req = parser.release();
    Response res{http::status::ok, req.version()};
    res.keep_alive(req.keep_alive());
    if (guard(req, res, srv.host)) {
      if (targetPath(req) == srv.routes.eventsPath) {
        serveEventStream(srv.app, sock, req);
        return;
      }
      srv.routes.serve(res, req);
    }
    http::write(sock, res, ec);
    if (ec || !res.keep_alive()) return;
  }
}

}  // namespace

Error App::serveLocal(int wanted) {
  auto acceptIoc = std::make_shared<asio::io_context>();
  auto acceptor = std::make_shared<tcp::acceptor>(*acceptIoc);
  auto listen = [&](int p) -> boost::system::error_code {
    boost::system::error_code ec;
    tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(p));
    if (acceptor->is_open()) acceptor->close(ec);
    acceptor->open(ep.protocol(), ec);
    if (!ec) acceptor->bind(ep, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    return ec;
  };
  auto ec = listen(wanted);
  if (ec && wanted != 0) ec = listen(0);
  if (ec) return "servidor local: " + ec.message();
  port = acceptor->local_endpoint().port();
  auto srv = std::make_shared<Server>(Server{*this, buildRoutes(*this), "127.0.0.1:" + std::to_string(port)});
  startTask("servidor local", [acceptIoc, acceptor, srv] {
    for (;;) {
      auto conn = std::make_shared<Conn>();
      boost::system::error_code ec;
      acceptor->accept(conn->sock, ec);
      if (ec) {
        sleepMs(50);  // e.g. out of file descriptors: don't spin
        continue;
      }
      startTask("conexão local", [srv, conn] { serveConnection(*srv, conn->sock); });
    }
  });
  return std::nullopt;
}
