#include "http_server.hpp"

#include <boost/asio/strand.hpp>

#include "http_session.hpp"
#include "log.hpp"

namespace signalserver {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

HttpServer::HttpServer(asio::io_context& io, const Settings& settings, Handler handler)
    : io_(io),
      settings_(settings),
      handler_(std::make_shared<const Handler>(std::move(handler))),
      acceptor_(asio::make_strand(io)),
      retry_(acceptor_.get_executor()),
      cap_(std::make_shared<ConnectionCap>(settings.maxConnections,
                                           settings.maxConnectionsPerAddress)) {}

Result<std::shared_ptr<HttpServer>> HttpServer::listen(asio::io_context& io,
                                                       const Settings& settings, Handler handler) {
  using R = Result<std::shared_ptr<HttpServer>>;
  std::shared_ptr<HttpServer> s(new HttpServer(io, settings, std::move(handler)));
  beast::error_code ec;
  auto& a = s->acceptor_;
  a.open(settings.endpoint.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(settings.endpoint, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return R::failure(ec.message());
  return R(std::move(s));
}

tcp::endpoint HttpServer::local() const {
  beast::error_code ec;
  return acceptor_.local_endpoint(ec);
}

void HttpServer::start() { accept(); }

void HttpServer::stop() {
  asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
    beast::error_code ignored;
    self->acceptor_.close(ignored);
  });
}

void HttpServer::accept() {
  acceptor_.async_accept(asio::make_strand(io_), [self = shared_from_this()](beast::error_code ec,
                                                                             tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      // Running out of descriptors must not stop the server: log it, give the open connections a
      // moment to end, and accept again.
      logLine("conexão: " + ec.message());
      self->retry_.expires_after(std::chrono::milliseconds(200));
      self->retry_.async_wait([self](beast::error_code) {
        if (self->acceptor_.is_open()) self->accept();
      });
      return;
    }
    beast::error_code pe;
    auto address = socket.remote_endpoint(pe).address();
    // A trusted proxy's connections carry many clients: they count towards the total only, and
    // each request says whom it comes from.
    const bool proxied = self->settings_.trustedProxies.trusts(address);
    std::string peer = limitKey(address);
    auto slot = self->cap_->take(proxied ? std::string() : peer);
    if (!slot) {
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      socket.set_option(tcp::no_delay(true), pe);
      if (self->settings_.tls) {
        std::make_shared<HttpSession<TlsStream>>(self->handler_, std::move(peer), proxied,
                                                 std::move(slot), std::move(socket),
                                                 *self->settings_.tls)
            ->run();
      } else {
        std::make_shared<HttpSession<PlainStream>>(self->handler_, std::move(peer), proxied,
                                                   std::move(slot), std::move(socket))
            ->run();
      }
    }
    if (self->acceptor_.is_open()) self->accept();
  });
}

}  // namespace signalserver
