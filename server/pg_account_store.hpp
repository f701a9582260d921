#pragma once
#include <memory>
#include <vector>

#include "account_store.hpp"
#include "pg_pool.hpp"

namespace signalserver {

// Accounts in PostgreSQL, shared by every server node that uses the same database.
class PgAccountStore final : public AccountStore {
 public:
  // The pool must already have the schema (upgradeSchema).
  explicit PgAccountStore(std::shared_ptr<PgPool> pool);

  Result<std::optional<Account>> find(const std::string& id) override;
  Result<bool> insert(const Account& account) override;
  Err rename(const std::string& id, const std::string& name) override;
  Result<bool> markPolled(const std::string& id) override;
  Result<std::size_t> expireUnpolled(std::time_t registeredBefore) override;

  // Adds many accounts in one statement (seeding); taken identities are skipped. Returns how many
  // were added. They stand for devices in use, so they count as polled.
  Result<std::size_t> insertMany(const std::vector<Account>& accounts);

 private:
  std::shared_ptr<PgPool> pool_;
};

}  // namespace signalserver
