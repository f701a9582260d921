#include "pg_listener.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>

namespace signalserver {
namespace {

using namespace std::chrono_literals;

// How often a quiet listener looks at its stop flag, and waits before connecting again.
constexpr int stopCheckMs = 250;
constexpr auto reconnectPause = 1s;

pg_conn* connectListening(const std::string& url) {
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"5", "brevanto-signal", url.c_str(), nullptr};
  pg_conn* pg = PQconnectdbParams(keys, values, 1);
  if (PQstatus(pg) == CONNECTION_OK) {
    PQsetNoticeProcessor(pg, [](void*, const char*) {}, nullptr);
    pg_result* r = PQexec(pg, (std::string("LISTEN ") + arrivalChannel).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (ok) return pg;
  }
  PQfinish(pg);
  return nullptr;
}

}  // namespace

PgListener::PgListener(std::string url, std::function<void(const std::string&)> heard)
    : url_(std::move(url)), heard_(std::move(heard)), thread_([this] { run(); }) {}

PgListener::~PgListener() {
  stop_ = true;
  thread_.join();
}

void PgListener::run() {
  while (!stop_) {
    pg_conn* pg = connectListening(url_);
    if (!pg) {
      for (auto waited = 0ms; waited < reconnectPause && !stop_; waited += 50ms)
        std::this_thread::sleep_for(50ms);
      continue;
    }
    listening_ = true;
    heard_("");
    while (!stop_) {
      pollfd p{PQsocket(pg), POLLIN, 0};
      if (::poll(&p, 1, stopCheckMs) < 0) continue;
      if (!PQconsumeInput(pg)) break;  // the connection is gone
      while (PGnotify* n = PQnotifies(pg)) {
        heard_(n->extra ? n->extra : "");
        PQfreemem(n);
      }
    }
    listening_ = false;
    PQfinish(pg);
  }
}

}  // namespace signalserver
