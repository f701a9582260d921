#pragma once
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "http_server.hpp"
#include "limits.hpp"
#include "log.hpp"
#include "texts.hpp"

namespace signalserver {

namespace beast = boost::beast;
namespace http = beast::http;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One client connection: requests are read and answered one after the other, each with at most
// one operation in flight, so the session needs no lock of its own. Its handlers run on the
// connection's strand, including the wake-up of a held poll, which is posted there.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  static constexpr bool tls = std::is_same_v<Stream, TlsStream>;

  template <class... StreamArgs>
  HttpSession(std::shared_ptr<const Handler> handler, std::string peer, bool proxied,
              std::unique_ptr<ConnectionCap::Slot> slot, StreamArgs&&... args)
      : stream_(std::forward<StreamArgs>(args)...),
        handler_(std::move(handler)),
        peer_(std::move(peer)),
        proxied_(proxied),
        slot_(std::move(slot)) {}

  void run() {
    if constexpr (tls) {
      beast::get_lowest_layer(stream_).expires_after(handshakeTimeout);
      stream_.async_handshake(boost::asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (!ec) self->readHeader();
                              });
    } else {
      readHeader();
    }
  }

 private:
  static constexpr std::chrono::seconds handshakeTimeout{15};
  // A connection may wait idle for its next request this long, but once a request has begun (and
  // from the start for a new connection) its header must be complete within headerTimeout: a
  // client that drips its header holds a place of the connection cap for seconds, not minutes.
  static constexpr std::chrono::seconds idleTimeout{60};
  static constexpr std::chrono::seconds headerTimeout{10};
  static constexpr std::chrono::seconds bodyTimeout{30};
  static constexpr std::chrono::seconds drainTimeout{2};
  // A held poll refreshes its caller's presence this often, well inside the online window.
  static constexpr std::chrono::seconds presenceRefresh{5};

  // Between requests on a kept-alive connection: waits for the next request's first bytes.
  void awaitRequest() {
    if (buffer_.size() > 0) return readHeader();  // pipelined: already here
    beast::get_lowest_layer(stream_).expires_after(idleTimeout);
    stream_.async_read_some(buffer_.prepare(4096), [self = this->shared_from_this()](
                                                       beast::error_code ec, std::size_t n) {
      if (ec) return self->close();
      self->buffer_.commit(n);
      self->readHeader();
    });
  }

  void readHeader() {
    parser_.emplace();
    parser_->body_limit(maxBodyBytes);
    parser_->header_limit(16 * 1024);
    beast::get_lowest_layer(stream_).expires_after(headerTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              self->onHeader(ec);
                            });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return onReadError(ec);
    // libcurl asks before sending bodies over 1 KiB and would otherwise wait a second for this.
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
      http::async_write(stream_, *cont,
                        [self = this->shared_from_this(), cont](beast::error_code ec, std::size_t) {
                          if (ec) return self->close();
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    beast::get_lowest_layer(stream_).expires_after(bodyTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (ec) return onReadError(ec);
    const auto& req = parser_->get();
    Reply reply;
    // An exception escaping here would unwind through io_context::run and end the whole server;
    // the only one expected is running out of memory, which costs this request alone.
    try {
      reply = (*handler_)(Request{req.method_string(), req.target(), req.body(), client(req)});
    } catch (const std::exception& e) {
      logLine(std::string("pedido: ") + e.what());
      reply = refusal(500, texts::internal);
    }
    if (reply.hold) return hold(std::move(reply.hold), req.keep_alive(), req.version());
    write(std::move(reply), req.keep_alive(), req.version());
  }

  // No read is pending while a poll is held: the client sends nothing until it has its answer,
  // and whether it dropped the connection meanwhile is looked at (peerGone) before answering.
  void hold(std::shared_ptr<Hold> h, bool keepAlive, unsigned version) {
    held_ = std::move(h);
    timer_.emplace(stream_.get_executor());
    std::weak_ptr<HttpSession> weak = this->shared_from_this();
    held_->wait->onWake([weak] {
      if (auto self = weak.lock())
        boost::asio::post(self->stream_.get_executor(), [self] {
          if (self->timer_) self->timer_->cancel();
        });
    });
    waitHeld(keepAlive, version);
  }

  void waitHeld(bool keepAlive, unsigned version) {
    const auto now = std::chrono::steady_clock::now();
    timer_->expires_at(std::min(held_->until, now + presenceRefresh));
    timer_->async_wait([self = this->shared_from_this(), keepAlive,
                        version](beast::error_code) {
      const std::shared_ptr<Hold> h = self->held_;
      if (!h->wait->woken() && std::chrono::steady_clock::now() < h->until) {
        h->refresh();
        return self->waitHeld(keepAlive, version);
      }
      self->held_.reset();
      self->timer_.reset();
      // Messages taken for a client that has gone would be lost with its connection.
      if (self->peerGone()) return self->close();
      // The write after a hold gets the time a request's body has; the body's deadline is past.
      beast::get_lowest_layer(self->stream_).expires_after(bodyTimeout);
      Reply reply;
      try {
        reply = h->wait->superseded() ? h->empty() : h->answer();
      } catch (const std::exception& e) {
        logLine(std::string("pedido: ") + e.what());
        reply = refusal(500, texts::internal);
      }
      self->write(std::move(reply), keepAlive, version);
    });
  }

  // Whether the client closed or reset its side while no read was pending: a peek that finds the
  // end of the stream, or an error. Data waiting (a pipelined request) is a client still there.
  bool peerGone() {
    char byte;
    const auto n = ::recv(beast::get_lowest_layer(stream_).socket().native_handle(), &byte, 1,
                          MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

  // Behind a trusted proxy the client is the address the proxy forwards; a request that names
  // none is counted by the proxy's own.
  const std::string& client(const http::request<http::string_body>& req) {
    if (!proxied_) return peer_;
    auto forwarded = TrustedProxies::forwarded(req["X-Real-IP"], req["X-Forwarded-For"]);
    if (!forwarded) return peer_;
    forwarded_ = limitKey(*forwarded);
    return forwarded_;
  }

  void onReadError(beast::error_code ec) {
    if (ec == http::error::body_limit) return write(refusal(413, texts::bodyTooLarge), false, 11);
    // A request that is not HTTP gets a word back; a connection that failed, ended or idled out
    // does not.
    bool malformed = ec.category() == http::make_error_code(http::error::bad_method).category() &&
                     ec != http::error::end_of_stream && ec != http::error::partial_message &&
                     ec != http::error::short_read;
    if (malformed) return write(refusal(400, texts::badHttp), false, 11);
    close();
  }

  void write(Reply reply, bool keepAlive, unsigned version) {
    res_ = {};
    res_.result(reply.status);
    res_.version(version);
    res_.set(http::field::server, "brevanto-signal");
    res_.set(http::field::content_type, "application/json");
    res_.keep_alive(keepAlive);
    res_.body() = std::move(reply.body);
    res_.prepare_payload();
    http::async_write(stream_, res_,
                      [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        if (!self->res_.keep_alive()) return self->finish();
                        self->awaitRequest();
                      });
  }

  // After a refusal that ends the connection the client may still be sending; reading that away
  // before closing keeps the kernel from resetting the connection and losing the refusal.
  void finish() {
    if constexpr (!tls) {
      beast::error_code ignored;
      stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
      drain();
    } else {
      close();
    }
  }

  void drain() {
    beast::get_lowest_layer(stream_).expires_after(drainTimeout);
    stream_.async_read_some(boost::asio::buffer(discard_),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > 4 * maxBodyBytes) return self->close();
                              self->drain();
                            });
  }

  void close() {
    if constexpr (tls) {
      beast::get_lowest_layer(stream_).expires_after(drainTimeout);
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
        beast::get_lowest_layer(self->stream_).close();
      });
    } else {
      beast::error_code ignored;
      stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
      stream_.close();
    }
  }

  Stream stream_;
  std::shared_ptr<const Handler> handler_;
  std::string peer_;
  bool proxied_;
  std::string forwarded_;
  std::unique_ptr<ConnectionCap::Slot> slot_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Hold> held_;
  std::optional<boost::asio::steady_timer> timer_;
  http::response<http::string_body> res_;
  char discard_[4096];
  std::size_t drained_ = 0;
};

}  // namespace signalserver
