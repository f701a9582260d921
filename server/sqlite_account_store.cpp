#include "sqlite_account_store.hpp"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace signalserver {
namespace {

constexpr const char* schema =
    "CREATE TABLE IF NOT EXISTS accounts ("
    " id TEXT PRIMARY KEY,"
    " secret_sha256 BLOB NOT NULL,"
    " name TEXT NOT NULL,"
    " created INTEGER NOT NULL DEFAULT (strftime('%s','now')),"
    " polled INTEGER NOT NULL DEFAULT 0"
    ") WITHOUT ROWID";

// Files made before accounts expired get the column; their accounts count as polled, since
// nobody knows whether they were.
constexpr const char* addPolled =
    "ALTER TABLE accounts ADD COLUMN polled INTEGER NOT NULL DEFAULT 1";
constexpr const char* hasPolled =
    "SELECT count(*) FROM pragma_table_info('accounts') WHERE name = 'polled'";
// Only the few accounts that never polled are in it, so the expiry reads next to nothing.
constexpr const char* unpolledIndex =
    "CREATE INDEX IF NOT EXISTS accounts_unpolled ON accounts (created) WHERE polled = 0";

// Resets a statement on every way out, so it never holds a read transaction open.
struct Reset {
  sqlite3_stmt* s;
  ~Reset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

void bindText(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

}  // namespace

Result<std::unique_ptr<SqliteAccountStore>> SqliteAccountStore::open(const std::string& path) {
  using R = Result<std::unique_ptr<SqliteAccountStore>>;
  std::unique_ptr<SqliteAccountStore> s(new SqliteAccountStore);
  int rc =
      sqlite3_open_v2(path.c_str(), &s->db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return R::failure("banco " + path + ": " + s->lastError());
  sqlite3_busy_timeout(s->db_, 5000);
  // NORMAL is durable across application crashes in WAL mode; only a power cut can lose the last
  // registrations, and a client whose registration was lost simply receives a new identity.
  const char* setup[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", schema};
  for (const char* sql : setup) {
    if (sqlite3_exec(s->db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      return R::failure("banco " + path + ": " + s->lastError());
  }
  if (auto e = s->upgrade()) return R::failure("banco " + path + ": " + *e);
  if (auto e = s->prepare()) return R::failure("banco " + path + ": " + *e);
  return R(std::move(s));
}

SqliteAccountStore::~SqliteAccountStore() {
  for (sqlite3_stmt* s : {find_, insert_, rename_, markPolled_, expire_}) sqlite3_finalize(s);
  sqlite3_close(db_);
}

Err SqliteAccountStore::upgrade() {
  int columns = 0;
  auto count = [](void* out, int, char** values, char**) {
    *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : 0;
    return 0;
  };
  if (sqlite3_exec(db_, hasPolled, count, &columns, nullptr) != SQLITE_OK) return lastError();
  if (columns == 0 && sqlite3_exec(db_, addPolled, nullptr, nullptr, nullptr) != SQLITE_OK)
    return lastError();
  if (sqlite3_exec(db_, unpolledIndex, nullptr, nullptr, nullptr) != SQLITE_OK) return lastError();
  return {};
}

Err SqliteAccountStore::prepare() {
  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } all[] = {
      {&find_, "SELECT secret_sha256, name, polled FROM accounts WHERE id = ?1"},
      {&insert_,
       "INSERT OR IGNORE INTO accounts (id, secret_sha256, name, polled) VALUES (?1, ?2, ?3, ?4)"},
      {&rename_, "UPDATE accounts SET name = ?2 WHERE id = ?1"},
      {&markPolled_, "UPDATE accounts SET polled = 1 WHERE id = ?1"},
      {&expire_, "DELETE FROM accounts WHERE polled = 0 AND created < ?1"},
  };
  for (auto& a : all) {
    if (sqlite3_prepare_v3(db_, a.sql, -1, SQLITE_PREPARE_PERSISTENT, a.stmt, nullptr) != SQLITE_OK)
      return lastError();
  }
  return {};
}

std::string SqliteAccountStore::lastError() const {
  return db_ ? sqlite3_errmsg(db_) : "sem memória";
}

Result<std::optional<Account>> SqliteAccountStore::find(const std::string& id) {
  using R = Result<std::optional<Account>>;
  std::lock_guard lock(mu_);
  Reset reset{find_};
  bindText(find_, 1, id);
  int rc = sqlite3_step(find_);
  if (rc == SQLITE_DONE) return R(std::nullopt);
  if (rc != SQLITE_ROW) return R::failure(lastError());
  Account a;
  a.id = id;
  const void* hash = sqlite3_column_blob(find_, 0);
  if (hash && sqlite3_column_bytes(find_, 0) == static_cast<int>(a.secretHash.size()))
    std::memcpy(a.secretHash.data(), hash, a.secretHash.size());
  else
    return R::failure("conta " + id + " com hash inválido");
  const unsigned char* name = sqlite3_column_text(find_, 1);
  a.name.assign(name ? reinterpret_cast<const char*>(name) : "",
                static_cast<std::size_t>(sqlite3_column_bytes(find_, 1)));
  a.polled = sqlite3_column_int(find_, 2) != 0;
  return R(std::move(a));
}

Result<bool> SqliteAccountStore::insertLocked(const Account& account, bool polled) {
  Reset reset{insert_};
  sqlite3_bind_int(insert_, 4, polled ? 1 : 0);
  bindText(insert_, 1, account.id);
  sqlite3_bind_blob(insert_, 2, account.secretHash.data(),
                    static_cast<int>(account.secretHash.size()), SQLITE_STATIC);
  bindText(insert_, 3, account.name);
  if (sqlite3_step(insert_) != SQLITE_DONE) return Result<bool>::failure(lastError());
  return sqlite3_changes(db_) == 1;
}

Result<bool> SqliteAccountStore::insert(const Account& account) {
  std::lock_guard lock(mu_);
  return insertLocked(account, false);
}

Err SqliteAccountStore::rename(const std::string& id, const std::string& name) {
  std::lock_guard lock(mu_);
  Reset reset{rename_};
  bindText(rename_, 1, id);
  bindText(rename_, 2, name);
  if (sqlite3_step(rename_) != SQLITE_DONE) return lastError();
  return {};
}

Result<bool> SqliteAccountStore::markPolled(const std::string& id) {
  std::lock_guard lock(mu_);
  Reset reset{markPolled_};
  bindText(markPolled_, 1, id);
  if (sqlite3_step(markPolled_) != SQLITE_DONE) return Result<bool>::failure(lastError());
  return sqlite3_changes(db_) == 1;
}

Result<std::size_t> SqliteAccountStore::expireUnpolled(std::time_t registeredBefore) {
  std::lock_guard lock(mu_);
  Reset reset{expire_};
  sqlite3_bind_int64(expire_, 1, static_cast<sqlite3_int64>(registeredBefore));
  if (sqlite3_step(expire_) != SQLITE_DONE) return Result<std::size_t>::failure(lastError());
  return static_cast<std::size_t>(sqlite3_changes(db_));
}

Result<std::size_t> SqliteAccountStore::insertMany(const std::vector<Account>& accounts) {
  using R = Result<std::size_t>;
  std::lock_guard lock(mu_);
  if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
    return R::failure(lastError());
  std::size_t added = 0;
  for (const Account& a : accounts) {
    auto r = insertLocked(a, true);
    if (!r) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return R::failure(r.error());
    }
    added += *r ? 1 : 0;
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::string e = lastError();
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return R::failure(e);
  }
  return added;
}

}  // namespace signalserver
