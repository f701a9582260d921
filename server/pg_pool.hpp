#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

struct pg_conn;
struct pg_result;

namespace signalserver {

// One statement's answer; rows and columns as libpq returns them.
class PgRows {
 public:
  explicit PgRows(pg_result* r = nullptr) : r_(r) {}
  PgRows(PgRows&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgRows& operator=(PgRows&& o) noexcept;
  ~PgRows();

  int rows() const;
  // Rows a command touched (INSERT, UPDATE, DELETE).
  long affected() const;
  bool isNull(int row, int col) const;
  std::string_view at(int row, int col) const;

 private:
  pg_result* r_;
};

// A value bound to a statement parameter: text, or raw bytes for a bytea parameter.
struct PgParam {
  std::string_view value;
  bool binary = false;
};

// A statement every connection prepares once, run by name. binaryResult asks for the columns'
// binary form (a bytea column then arrives as its raw bytes).
struct PgStatement {
  const char* name;
  const char* sql;
  bool binaryResult = false;
};

// A fixed number of libpq connections, handed out one caller at a time. A lost connection is
// opened again on a later call; while the server is out of reach, calls fail at once with an error
// that starts with texts::storeDown instead of each waiting for a connection attempt.
class PgPool {
 public:
  // Connects every connection once, so that a wrong address fails at start-up.
  static Result<std::unique_ptr<PgPool>> open(const std::string& url, std::size_t size);
  ~PgPool();

  // Statements are added before the pool is shared between threads.
  void addStatements(const std::vector<PgStatement>& statements);
  Result<PgRows> run(const char* name, const std::vector<PgParam>& params);
  // Runs SQL with no parameters, in one transaction per call (schema set-up).
  Result<PgRows> execute(const std::string& sql);

 private:
  struct Conn {
    pg_conn* pg = nullptr;
    bool prepared = false;
  };
  class Lease;

  PgPool(std::string url, std::size_t size);
  Err connect(Conn& c);
  Err ready(Conn& c);
  Result<PgRows> check(Conn& c, pg_result* r);
  void markDown(const std::string& why);
  void markUp();

  std::string url_;
  std::vector<PgStatement> statements_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<Conn> conns_;
  std::vector<Conn*> idle_;
  bool down_ = false;
  std::chrono::steady_clock::time_point retryAt_{};
};

// A text[] literal: every element double-quoted, so any text is safe inside it.
std::string pgTextArray(const std::vector<std::string>& items);

}  // namespace signalserver
