#pragma once
#include "local/session.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>

// The local server's accept loop. It never stops on an error: a failed accept (out of
// descriptors, most likely) is logged, the same error at most once a minute, and retried on a
// timer. Past the connection cap, or when descriptors run out, a new connection takes the place
// of the one that has waited longest for a request; when none waits, it is closed at once.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(boost::asio::ip::tcp::acceptor acceptor, std::shared_ptr<LocalServer> srv);
  void start() { accept(); }

 private:
  void accept();
  void admit(boost::asio::ip::tcp::socket sock);
  void logFailure(const boost::system::error_code& ec);

  // While descriptors run out accept fails every retry; the log gets the error once, not ten
  // lines a second.
  static constexpr std::chrono::minutes failureLogEvery{1};

  boost::asio::ip::tcp::acceptor acceptor_;
  std::shared_ptr<LocalServer> srv_;
  boost::asio::steady_timer retry_;
  boost::system::error_code lastError_;
  std::chrono::steady_clock::time_point lastLogged_;
};
