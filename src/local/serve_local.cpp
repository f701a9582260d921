#include "local/serve_local.hpp"

#include "core/log.hpp"
#include "core/task.hpp"
#include "local/listener.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Binds the loopback listener. A port outside 1–65535 fails like a taken one, so the caller
// falls back to a free port instead of binding a wrapped-around number.
boost::system::error_code listenOn(tcp::acceptor& acceptor, int port) {
  boost::system::error_code ec;
  if (port < 0 || port > 65535) return asio::error::invalid_argument;
  tcp::endpoint ep(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  if (acceptor.is_open()) acceptor.close(ec);
  acceptor.open(ep.protocol(), ec);
  // A successor started with the same --port must get it while the old connections sit in
  // TIME_WAIT. A port with a live listener still fails to bind.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(ep, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  return ec;
}

}  // namespace

Result<int> serveLocal(const Services& services, const std::string& token, int wanted) {
  // One event loop on one thread serves every connection; it lives as long as the process.
  auto ioc = std::make_shared<asio::io_context>(1);
  tcp::acceptor acceptor(*ioc);
  auto ec = listenOn(acceptor, wanted);
  if (ec && wanted != 0) ec = listenOn(acceptor, 0);
  if (ec) return Failure{"servidor local: " + ec.message()};
  const int port = acceptor.local_endpoint().port();
  // Braces, not make_shared: clang 14 (the fuzz build) cannot build an aggregate from parentheses.
  auto srv = std::shared_ptr<LocalServer>(
      new LocalServer{services, buildRoutes(services, token), "127.0.0.1:" + std::to_string(port), {}});
  std::make_shared<Listener>(std::move(acceptor), srv)->start();
  startTask("servidor local", [ioc] {
    auto work = asio::make_work_guard(*ioc);
    for (;;) {
      // A handler that throws must not end the server for every other connection.
      try {
        ioc->run();
        return;
      } catch (const std::exception& e) {
        logLine("servidor local:", e.what());
      }
    }
  });
  return port;
}
