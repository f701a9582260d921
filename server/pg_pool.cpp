#include "pg_pool.hpp"

#include <libpq-fe.h>

#include "log.hpp"
#include "texts.hpp"

namespace signalserver {
namespace {

constexpr std::chrono::seconds retryPause{1};

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string storeDownError(const std::string& why) {
  return std::string(texts::storeDown) + ": " + why;
}

}  // namespace

PgRows& PgRows::operator=(PgRows&& o) noexcept {
  if (this != &o) {
    PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

PgRows::~PgRows() { PQclear(r_); }

int PgRows::rows() const { return r_ ? PQntuples(r_) : 0; }

long PgRows::affected() const {
  const char* n = r_ ? PQcmdTuples(r_) : "";
  return *n ? std::atol(n) : 0;
}

bool PgRows::isNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }

std::string_view PgRows::at(int row, int col) const {
  return {PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col))};
}

// One connection taken from the pool for the length of a call.
class PgPool::Lease {
 public:
  explicit Lease(PgPool& pool) : pool_(pool) {
    std::unique_lock lock(pool_.mu_);
    pool_.freed_.wait(lock, [&] { return !pool_.idle_.empty(); });
    conn_ = pool_.idle_.back();
    pool_.idle_.pop_back();
  }
  ~Lease() {
    {
      std::lock_guard lock(pool_.mu_);
      pool_.idle_.push_back(conn_);
    }
    pool_.freed_.notify_one();
  }
  Conn& operator*() { return *conn_; }

 private:
  PgPool& pool_;
  Conn* conn_;
};

PgPool::PgPool(std::string url, std::size_t size) : url_(std::move(url)), conns_(size ? size : 1) {
  for (Conn& c : conns_) idle_.push_back(&c);
}

PgPool::~PgPool() {
  for (Conn& c : conns_) PQfinish(c.pg);
}

Result<std::unique_ptr<PgPool>> PgPool::open(const std::string& url, std::size_t size) {
  using R = Result<std::unique_ptr<PgPool>>;
  std::unique_ptr<PgPool> pool(new PgPool(url, size));
  for (Conn& c : pool->conns_) {
    if (auto e = pool->connect(c)) return R::failure(*e);
  }
  return R(std::move(pool));
}

void PgPool::addStatements(const std::vector<PgStatement>& statements) {
  statements_.insert(statements_.end(), statements.begin(), statements.end());
  for (Conn& c : conns_) c.prepared = false;
}

Err PgPool::connect(Conn& c) {
  PQfinish(c.pg);
  c.prepared = false;
  // Defaults first: a value the address itself gives wins. A query that hangs longer than the
  // statement timeout is cancelled, so a stuck database cannot hold every request thread.
  const char* keys[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
  const char* values[] = {"5", "brevanto-signal", "-c statement_timeout=10000", url_.c_str(),
                          nullptr};
  c.pg = PQconnectdbParams(keys, values, 1);
  if (PQstatus(c.pg) == CONNECTION_OK) {
    // Notices ("relation already exists, skipping") would go to stderr, the server's log.
    PQsetNoticeProcessor(
        c.pg, [](void*, const char*) {}, nullptr);
    return {};
  }
  // libpq's message names the host and the reason, never the password.
  std::string e = trimmed(PQerrorMessage(c.pg));
  PQfinish(c.pg);
  c.pg = nullptr;
  return e.empty() ? std::string("sem conexão") : e;
}

Err PgPool::ready(Conn& c) {
  if (c.pg && PQstatus(c.pg) == CONNECTION_OK && c.prepared) return {};
  if (!c.pg || PQstatus(c.pg) != CONNECTION_OK) {
    {
      std::lock_guard lock(mu_);
      if (down_ && std::chrono::steady_clock::now() < retryAt_)
        return storeDownError("aguardando nova tentativa");
    }
    if (auto e = connect(c)) {
      markDown(*e);
      return storeDownError(*e);
    }
  }
  for (const PgStatement& s : statements_) {
    PGresult* r = PQprepare(c.pg, s.name, s.sql, 0, nullptr);
    auto checked = check(c, r);
    if (!checked) return std::string("preparo de ") + s.name + ": " + checked.error();
  }
  c.prepared = true;
  markUp();
  return {};
}

Result<PgRows> PgPool::check(Conn& c, PGresult* r) {
  PgRows rows(r);
  ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return rows;
  if (PQstatus(c.pg) != CONNECTION_OK) {
    std::string e = trimmed(PQerrorMessage(c.pg));
    PQfinish(c.pg);
    c.pg = nullptr;
    c.prepared = false;
    markDown(e);
    return Result<PgRows>::failure(storeDownError(e));
  }
  return Result<PgRows>::failure(trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(c.pg)));
}

Result<PgRows> PgPool::run(const char* name, const std::vector<PgParam>& params) {
  Lease lease(*this);
  Conn& c = *lease;
  if (auto e = ready(c)) return Result<PgRows>::failure(*e);
  const PgStatement* statement = nullptr;
  for (const PgStatement& s : statements_)
    if (std::string_view(s.name) == name) statement = &s;
  if (!statement) return Result<PgRows>::failure(std::string("comando desconhecido: ") + name);

  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  std::vector<std::string> texts;  // text parameters need their terminating NUL
  texts.reserve(params.size());
  for (const PgParam& p : params) {
    if (p.binary) {
      values.push_back(p.value.data());
    } else {
      texts.emplace_back(p.value);
      values.push_back(texts.back().c_str());
    }
    lengths.push_back(static_cast<int>(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  PGresult* r = PQexecPrepared(c.pg, name, static_cast<int>(params.size()), values.data(),
                               lengths.data(), formats.data(), statement->binaryResult ? 1 : 0);
  return check(c, r);
}

Result<PgRows> PgPool::execute(const std::string& sql) {
  Lease lease(*this);
  Conn& c = *lease;
  if (!c.pg || PQstatus(c.pg) != CONNECTION_OK) {
    if (auto e = connect(c)) return Result<PgRows>::failure(storeDownError(*e));
  }
  return check(c, PQexec(c.pg, sql.c_str()));
}

void PgPool::markDown(const std::string& why) {
  std::lock_guard lock(mu_);
  retryAt_ = std::chrono::steady_clock::now() + retryPause;
  if (down_) return;
  down_ = true;
  logLine("banco de dados: conexão perdida: " + why);
}

void PgPool::markUp() {
  std::lock_guard lock(mu_);
  if (!down_) return;
  down_ = false;
  logLine("banco de dados: conexão restabelecida");
}

std::string pgTextArray(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char ch : items[i]) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  out += '}';
  return out;
}

}  // namespace signalserver
