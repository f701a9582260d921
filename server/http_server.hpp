#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client_address.hpp"
#include "connection_cap.hpp"
#include "result.hpp"
#include "signal_service.hpp"

namespace signalserver {

// One HTTP request as the routing layer sees it.
struct Request {
  std::string_view method;
  std::string_view target;
  std::string_view body;
  // The client's address as limits count it (limitKey): the forwarded one behind a trusted proxy.
  const std::string& peer;
};

using Handler = std::function<Reply(const Request&)>;

// The HTTP/1.1 front: keep-alive, bounded request bodies and header times, a cap on open
// connections in all and per client address, optional TLS.
// Handlers run on the io_context's threads, several at once.
class HttpServer : public std::enable_shared_from_this<HttpServer> {
 public:
  struct Settings {
    boost::asio::ip::tcp::endpoint endpoint;
    boost::asio::ssl::context* tls = nullptr;  // serves HTTPS when set
    std::size_t maxConnections = 1024;
    std::size_t maxConnectionsPerAddress = 256;
    TrustedProxies trustedProxies;  // none: every client is its socket's address
  };

  // Binds and listens; port 0 picks a free port, which local() then tells.
  static Result<std::shared_ptr<HttpServer>> listen(boost::asio::io_context& io,
                                                    const Settings& settings, Handler handler);

  boost::asio::ip::tcp::endpoint local() const;
  void start();
  void stop();

 private:
  HttpServer(boost::asio::io_context& io, const Settings& settings, Handler handler);
  void accept();

  boost::asio::io_context& io_;
  Settings settings_;
  std::shared_ptr<const Handler> handler_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  std::shared_ptr<ConnectionCap> cap_;
};

}  // namespace signalserver
