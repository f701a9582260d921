#include "backend.hpp"

#include "account_cache.hpp"
#include "memory_relay.hpp"
#include "pg_account_store.hpp"
#include "pg_pool.hpp"
#include "pg_relay.hpp"
#include "pg_schema.hpp"
#include "sqlite_account_store.hpp"

namespace signalserver {

bool isPostgresAddress(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

Result<Backend> openBackend(const std::string& db, std::size_t connections) {
  Backend b;
  if (isPostgresAddress(db)) {
    auto pool = PgPool::open(db, connections);
    if (!pool) return Result<Backend>::failure("banco PostgreSQL: " + pool.error());
    std::shared_ptr<PgPool> shared = std::move(*pool);
    if (auto e = upgradeSchema(*shared)) return Result<Backend>::failure("banco PostgreSQL: " + *e);
    b.accounts = std::make_unique<AccountCache>(std::make_unique<PgAccountStore>(shared));
    b.relay = std::make_unique<PgRelay>(shared, db);
    return b;
  }
  auto sqlite = SqliteAccountStore::open(db);
  if (!sqlite) return Result<Backend>::failure(sqlite.error());
  b.accounts = std::make_unique<AccountCache>(std::move(*sqlite));
  b.relay = std::make_unique<MemoryRelay>();
  return b;
}

}  // namespace signalserver
