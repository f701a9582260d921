#pragma once
#include "local/session.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

// The local server's accept loop. It never stops on an error: a failed accept (out of
// descriptors, most likely) is logged once per run of failures and retried on a timer. Past the
// connection cap a new connection takes the place of the one that has waited longest for a
// request; when none waits, it is closed at once.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(boost::asio::ip::tcp::acceptor acceptor, std::shared_ptr<LocalServer> srv);
  void start() { accept(); }

 private:
  void accept();
  void admit(boost::asio::ip::tcp::socket sock);

  boost::asio::ip::tcp::acceptor acceptor_;
  std::shared_ptr<LocalServer> srv_;
  boost::asio::steady_timer retry_;
  bool failing_ = false;
};
