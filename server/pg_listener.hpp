#pragma once
// Arrivals between server nodes: each node LISTENs on one PostgreSQL channel over a connection of
// its own, and a node that queues a message NOTIFYs it with the recipient's identity, so a poll
// held at any node ends as soon as its message is in the database.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace signalserver {

inline constexpr const char* arrivalChannel = "brevanto_arrival";

class PgListener {
 public:
  // `heard(id)` runs on the listener's thread for each notification; `heard("")` after every
  // (re)connection, since notifications sent while it was away are lost.
  PgListener(std::string url, std::function<void(const std::string&)> heard);
  ~PgListener();
  PgListener(const PgListener&) = delete;
  PgListener& operator=(const PgListener&) = delete;

  bool listening() const { return listening_.load(); }

 private:
  void run();

  std::string url_;
  std::function<void(const std::string&)> heard_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> listening_{false};
  std::thread thread_;
};

}  // namespace signalserver
