#pragma once
#include "local/connections.hpp"

#include <boost/beast/core/tcp_stream.hpp>

class App;

// Serves the events endpoint on `stream` until the page's connection closes: first a complete
// state, then every broadcast message (64 may wait; more are dropped for this page only) and
// ": ping" every 15 s. Runs on the stream's event loop and returns at once; the stream keeps its
// connection slot until it ends, and has no time limit.
void serveEventStream(App& app, boost::beast::tcp_stream stream, unsigned version,
                      Connections::Slot slot);
