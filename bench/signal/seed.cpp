// signal-bench-seed --db PATH [--db postgresql://…] --accounts N --print K
// Creates N accounts with random secrets in brevanto-signal databases (the same accounts in each
// one named) and prints K of them as "id secret" lines, so that a load generator can poll as real
// clients do.
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "backend.hpp"
#include "identity.hpp"
#include "pg_account_store.hpp"
#include "pg_schema.hpp"
#include "sqlite_account_store.hpp"

using namespace signalserver;

namespace {

std::string randomSecret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();
  return hexOf(bytes);
}

// The store behind one --db, for seeding.
struct Seeded {
  std::unique_ptr<SqliteAccountStore> sqlite;
  std::unique_ptr<PgAccountStore> pg;

  Result<std::size_t> insertMany(const std::vector<Account>& batch) {
    return sqlite ? sqlite->insertMany(batch) : pg->insertMany(batch);
  }
  Result<std::optional<Account>> find(const std::string& id) {
    return sqlite ? sqlite->find(id) : pg->find(id);
  }
};

Result<Seeded> openStore(const std::string& db) {
  Seeded s;
  if (isPostgresAddress(db)) {
    auto pool = PgPool::open(db, 1);
    if (!pool) return Result<Seeded>::failure(pool.error());
    std::shared_ptr<PgPool> shared = std::move(*pool);
    if (auto e = upgradeSchema(*shared)) return Result<Seeded>::failure(*e);
    s.pg = std::make_unique<PgAccountStore>(shared);
  } else {
    auto store = SqliteAccountStore::open(db);
    if (!store) return Result<Seeded>::failure(store.error());
    s.sqlite = std::move(*store);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> dbs;
  long accounts = 100000, print = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--db")
      dbs.push_back(argv[i + 1]);
    else if (flag == "--accounts")
      accounts = std::atol(argv[i + 1]);
    else if (flag == "--print")
      print = std::atol(argv[i + 1]);
  }
  if (dbs.empty() || accounts < 1 || print < 0 || print > accounts) {
    std::cerr << "uso: signal-bench-seed --db CAMINHO [--db …] [--accounts N] [--print K]\n";
    return 2;
  }
  std::vector<Seeded> stores;
  for (const std::string& db : dbs) {
    auto store = openStore(db);
    if (!store) {
      std::cerr << store.error() << "\n";
      return 1;
    }
    stores.push_back(std::move(*store));
  }
  long made = 0;
  std::vector<std::pair<std::string, std::string>> shown;
  while (made < accounts) {
    std::vector<Account> batch;
    std::vector<std::string> secrets;
    for (long i = 0; i < 10000 && made + long(batch.size()) < accounts; ++i) {
      auto id = newIdentity();
      if (!id) return 1;
      secrets.push_back(randomSecret());
      batch.push_back(Account{*id, hashSecret(secrets.back()), "Bancada " + *id});
    }
    std::size_t added = 0;
    for (Seeded& store : stores) {
      auto r = store.insertMany(batch);
      if (!r) {
        std::cerr << r.error() << "\n";
        return 1;
      }
      added = *r;
    }
    made += long(added);
    // An identity that collided with an earlier one was skipped; only print what every store
    // holds with this secret (the stores are filled alike, so the first one tells).
    for (std::size_t i = 0; i < batch.size() && long(shown.size()) < print; ++i) {
      auto found = stores.front().find(batch[i].id);
      if (found && found->has_value() && sameHash((*found)->secretHash, batch[i].secretHash))
        shown.emplace_back(batch[i].id, secrets[i]);
    }
  }
  for (auto& [id, secret] : shown) std::cout << id << " " << secret << "\n";
  return 0;
}
