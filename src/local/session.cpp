#include "local/session.hpp"

#include "core/log.hpp"
#include "core/task.hpp"
#include "local/event_stream.hpp"
#include "local/guard.hpp"
#include "local/limits.hpp"
#include "local/routes.hpp"

#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <limits>

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

Session::Session(LocalServer& srv, tcp::socket sock, Connections::Slot slot)
    : srv_(srv), stream_(std::move(sock)), slot_(std::move(slot)) {}

void Session::run() { readHeader(); }

void Session::readHeader() {
  parser_.emplace();
  // The body's size is bounded by what CappedBody keeps, not by the parser: a body past an
  // endpoint's limit is read away, not refused.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  stream_.expires_after(requestTimeout);
  // While it waits for a request this connection may be closed to make room for a new one.
  waiting_ = srv_.connections.wait([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->waiting_.reset();
      self->slot_.release();
      self->close();
    }
  });
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                            self->onHeader(ec);
                          });
}

void Session::stopWaiting() {
  if (waiting_) srv_.connections.stopWaiting(*waiting_);
  waiting_.reset();
}

void Session::onHeader(boost::system::error_code ec) {
  stopWaiting();
  if (ec) return close();
  const RequestHeader& head = parser_->get();
  res_ = {};
  res_.version(head.version());
  if (!guard(head, res_, srv_.host)) {
    // Refused on its headers: the body is never read, beyond what arrived in the same packets.
    res_.keep_alive(false);
    return write();
  }
  res_.keep_alive(parser_->get().keep_alive());
  parser_->get().body().limit = srv_.routes.bodyLimit(targetPath(head));
  // curl and other clients wait for this before sending a body.
  if (beast::iequals(head[http::field::expect], "100-continue")) {
    auto cont =
        std::make_shared<http::response<http::empty_body>>(http::status::continue_, head.version());
    stream_.expires_after(writeTimeout);
    http::async_write(stream_, *cont,
                      [self = shared_from_this(), cont](boost::system::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        self->readBody();
                      });
    return;
  }
  readBody();
}

void Session::readBody() {
  stream_.expires_after(requestTimeout);
  http::async_read(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](boost::system::error_code ec, std::size_t) { self->onBody(ec); });
}

void Session::onBody(boost::system::error_code ec) {
  if (ec) return close();
  auto& msg = parser_->get();
  auto req = std::make_shared<Request>(std::move(msg.base()), std::move(msg.body().data));
  parser_.reset();
  if (targetPath(*req) == srv_.routes.eventsPath) {
    serveEventStream(srv_.services.app, std::move(stream_), req->version(), std::move(slot_));
    return;
  }
  startTask("pedido local", [self = shared_from_this(), req]() mutable {
    try {
      self->srv_.routes.serve(self->res_, *req);
    } catch (const std::exception& e) {
      logLine("servidor local:", e.what());
      self->res_.result(http::status::internal_server_error);
      self->res_.body().clear();
      self->res_.prepare_payload();
    }
    // The loop alone goes on with the connection, and holds the last reference to it.
    auto ex = self->stream_.get_executor();
    asio::post(ex, [self = std::move(self)] { self->write(); });
  });
}

void Session::write() {
  stream_.expires_after(writeTimeout);
  http::async_write(stream_, res_,
                    [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                      if (ec) return self->close();
                      if (!self->res_.keep_alive()) return self->finish();
                      self->readHeader();
                    });
}

// An answer that ends the connection may leave the client still sending (a refused body);
// closing with unread data would reset the connection and could lose the answer, so the rest is
// read away first, within bounds.
void Session::finish() {
  boost::system::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  drain();
}

void Session::drain() {
  stream_.expires_after(drainTimeout);
  stream_.async_read_some(asio::buffer(discard_),
                          [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                            self->drained_ += n;
                            if (ec || self->drained_ > drainBytes) return self->close();
                            self->drain();
                          });
}

void Session::close() {
  boost::system::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.close();
}
