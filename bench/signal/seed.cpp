// signal-bench-seed --db PATH --accounts N --print K
// Creates N accounts with random secrets in a brevanto-signal database and prints K of them as
// "id secret" lines, so that a load generator can poll as real clients do.
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "identity.hpp"
#include "sqlite_account_store.hpp"

using namespace signalserver;

namespace {

std::string randomSecret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db;
  long accounts = 100000, print = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--db")
      db = argv[i + 1];
    else if (flag == "--accounts")
      accounts = std::atol(argv[i + 1]);
    else if (flag == "--print")
      print = std::atol(argv[i + 1]);
  }
  if (db.empty() || accounts < 1 || print < 0 || print > accounts) {
    std::cerr << "uso: signal-bench-seed --db CAMINHO [--accounts N] [--print K]\n";
    return 2;
  }
  auto store = SqliteAccountStore::open(db);
  if (!store) {
    std::cerr << store.error() << "\n";
    return 1;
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
    auto added = (*store)->insertMany(batch);
    if (!added) {
      std::cerr << added.error() << "\n";
      return 1;
    }
    made += long(*added);
    // An identity that collided with an earlier one was skipped; only print what the store holds.
    for (std::size_t i = 0; i < batch.size() && long(shown.size()) < print; ++i) {
      auto found = (*store)->find(batch[i].id);
      if (found && found->has_value() && sameHash((*found)->secretHash, batch[i].secretHash))
        shown.emplace_back(batch[i].id, secrets[i]);
    }
  }
  for (auto& [id, secret] : shown) std::cout << id << " " << secret << "\n";
  return 0;
}
