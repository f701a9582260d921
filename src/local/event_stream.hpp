#pragma once
#include "local/http.hpp"

#include <boost/asio/ip/tcp.hpp>

class App;

// Serves the events endpoint on `sock` until the page's connection closes: first a complete
// state, then every broadcast message (64 may wait; more are dropped for this page only) and
// ": ping" every 15 s. The socket's own io_context is run on the calling thread.
void serveEventStream(App& app, boost::asio::ip::tcp::socket& sock, const Request& req);
