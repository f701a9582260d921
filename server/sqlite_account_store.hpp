#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "account_store.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace signalserver {

// Accounts in one SQLite file in WAL mode. One connection serialised by a mutex: writes are rare
// (registrations) and reads are mostly answered by the cache in front of this store.
class SqliteAccountStore final : public AccountStore {
 public:
  // path may be ":memory:" for a private in-memory database.
  static Result<std::unique_ptr<SqliteAccountStore>> open(const std::string& path);
  ~SqliteAccountStore() override;

  Result<std::optional<Account>> find(const std::string& id) override;
  Result<bool> insert(const Account& account) override;
  Err rename(const std::string& id, const std::string& name) override;
  Result<bool> markPolled(const std::string& id) override;
  Result<std::size_t> expireUnpolled(std::time_t registeredBefore) override;

  // Adds many accounts in one transaction (seeding); taken identities are skipped. Returns how
  // many were added. They stand for devices in use, so they count as polled.
  Result<std::size_t> insertMany(const std::vector<Account>& accounts);

 private:
  SqliteAccountStore() = default;
  Err upgrade();
  Err prepare();
  Result<bool> insertLocked(const Account& account, bool polled);
  std::string lastError() const;

  std::mutex mu_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* rename_ = nullptr;
  sqlite3_stmt* markPolled_ = nullptr;
  sqlite3_stmt* expire_ = nullptr;
};

}  // namespace signalserver
