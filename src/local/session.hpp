#pragma once
#include "local/capped_body.hpp"
#include "local/connections.hpp"
#include "local/http.hpp"
#include "local/routes.hpp"
#include "local/services.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <memory>
#include <optional>
#include <string>

// What every connection of the local server shares; lives as long as the process.
struct LocalServer {
  Services services;
  const Routes routes;
  std::string host;  // "127.0.0.1:PORT", the only Host the guard lets through
  Connections connections;
};

// One connection to the local server, driven by the server's event loop. Each request goes
// header first: the guard decides on the request line and headers, and only a request it lets
// through has its body read, no more of it kept than its route allows. The handler then runs on
// a task of its own (handlers may wait on disk or network) while the loop serves the others.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(LocalServer& srv, boost::asio::ip::tcp::socket sock, Connections::Slot slot);
  void run();

 private:
  void readHeader();
  void onHeader(boost::system::error_code ec);
  void readBody();
  void onBody(boost::system::error_code ec);
  void write();
  void finish();
  void drain();
  void close();
  void stopWaiting();

  LocalServer& srv_;
  boost::beast::tcp_stream stream_;
  Connections::Slot slot_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<CappedBody>> parser_;
  std::optional<Connections::Waiting::iterator> waiting_;
  Response res_;
  char discard_[4096];
  std::size_t drained_ = 0;
};
