/*
 * Accepts connections and hands each admitted one to a Session with its own slot. One accept or
 * one retry wait is pending at a time, and its handler starts the next. The shared pointer that
 * handler captures is what keeps the Listener alive.
 */
#include "local/listener.hpp"

#include "core/log.hpp"
#include "local/limits.hpp"

#include <cerrno>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(tcp::acceptor acceptor, std::shared_ptr<LocalServer> srv)
    : acceptor_(std::move(acceptor)), srv_(std::move(srv)), retry_(acceptor_.get_executor()) {}

void Listener::accept() {
  acceptor_.async_accept(
      [self = shared_from_this()](boost::system::error_code ec, tcp::socket sock) {
        if (ec) {
          self->logFailure(ec);
          // Out of descriptors below the connection cap: a connection idling for a request gives
          // way, as it would at the cap, and the freed descriptor is used at once.
          bool outOfDescriptors = ec == asio::error::no_descriptors || ec.value() == ENFILE;
          if (outOfDescriptors && self->srv_->connections.closeOldestWaiting())
            return self->accept();
          self->retry_.expires_after(acceptRetry);
          self->retry_.async_wait([self](boost::system::error_code) { self->accept(); });
          return;
        }
        self->admit(std::move(sock));
        self->accept();
      });
}

void Listener::logFailure(const boost::system::error_code& ec) {
  auto now = std::chrono::steady_clock::now();
  // lastError_ starts as no error, so the first failure is logged whatever the clock says.
  if (ec == lastError_ && now - lastLogged_ < failureLogEvery) return;
  logLine("servidor local:", ec.message());
  lastError_ = ec;
  lastLogged_ = now;
}

void Listener::admit(tcp::socket sock) {
  Connections& conns = srv_->connections;
  // At 256 open connections a waiting one must give way; if none can, the new socket is closed
  // before it takes a slot.
  if (conns.open() >= maxConnections && !conns.closeOldestWaiting()) {
    boost::system::error_code ignored;
    sock.close(ignored);
    return;
  }
  boost::system::error_code ignored;
  sock.set_option(tcp::no_delay(true), ignored);
  // run starts a read whose handler holds the session, so it outlives this temporary pointer.
  std::make_shared<Session>(*srv_, std::move(sock), Connections::Slot(conns))->run();
}
