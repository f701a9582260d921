#include "backend.hpp"

#include "account_cache.hpp"
#include "memory_relay.hpp"
#include "sqlite_account_store.hpp"

namespace signalserver {

Result<Backend> openBackend(const std::string& db) {
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
    return Result<Backend>::failure(
        "PostgreSQL ainda não é suportado por esta versão; use um arquivo SQLite");
  auto sqlite = SqliteAccountStore::open(db);
  if (!sqlite) return Result<Backend>::failure(sqlite.error());
  Backend b;
  b.accounts = std::make_unique<AccountCache>(std::move(*sqlite));
  b.relay = std::make_unique<MemoryRelay>();
  return b;
}

}  // namespace signalserver
