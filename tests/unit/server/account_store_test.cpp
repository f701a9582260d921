#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>

#include "account_cache.hpp"
#include "sqlite_account_store.hpp"
#include "temp_dir.hpp"

namespace signalserver {
namespace {

Account account(const std::string& id, const std::string& secret, const std::string& name) {
  return Account{id, hashSecret(secret), name};
}

TEST(SqliteAccountStore, KeepsAccountsAcrossReopen) {
  TempDir dir;
  const std::string db = dir.file("contas.db");
  {
    auto store = SqliteAccountStore::open(db);
    ASSERT_TRUE(store) << store.error();
    auto& s = **store;
    EXPECT_TRUE(*s.insert(account("123456789", "um", "Ana")));
    EXPECT_FALSE(*s.insert(account("123456789", "dois", "Bruno")))
        << "a taken identity is never overwritten";
    EXPECT_FALSE(s.rename("123456789", "Ana Maria"));
    EXPECT_EQ(*s.insertMany({account("223456789", "x", "B"), account("123456789", "y", "C")}), 1u);
  }
  auto store = SqliteAccountStore::open(db);
  ASSERT_TRUE(store) << store.error();
  auto found = (*store)->find("123456789");
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ((*found)->name, "Ana Maria");
  EXPECT_TRUE(sameHash((*found)->secretHash, hashSecret("um")));
  EXPECT_TRUE((*store)->find("223456789")->has_value());
  EXPECT_FALSE((*store)->find("323456789")->has_value());
}

TEST(SqliteAccountStore, UnopenablePathIsAnError) {
  TempDir dir;
  auto store = SqliteAccountStore::open(dir.file("sem-pasta/contas.db"));
  EXPECT_FALSE(store);
}

// Counts what reaches the store behind the cache.
class CountingStore final : public AccountStore {
 public:
  Result<std::optional<Account>> find(const std::string& id) override {
    ++finds;
    return inner->find(id);
  }
  Result<bool> insert(const Account& a) override { return inner->insert(a); }
  Err rename(const std::string& id, const std::string& name) override {
    return inner->rename(id, name);
  }
  Result<bool> markPolled(const std::string& id) override { return inner->markPolled(id); }
  Result<std::size_t> expireUnpolled(std::time_t before) override {
    return inner->expireUnpolled(before);
  }

  std::unique_ptr<SqliteAccountStore> inner = std::move(*SqliteAccountStore::open(":memory:"));
  int finds = 0;
};

TEST(AccountCache, RepeatedLookupsStayInMemory) {
  auto counting = std::make_unique<CountingStore>();
  CountingStore& inner = *counting;
  ASSERT_TRUE(*inner.insert(account("123456789", "s", "Ana")));
  AccountCache cache(std::move(counting));

  ASSERT_TRUE(*cache.markPolled("123456789"));
  int polled = inner.finds;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(cache.find("123456789")->has_value());
  EXPECT_EQ(inner.finds, polled + 1);

  ASSERT_FALSE(cache.rename("123456789", "Bia"));
  EXPECT_EQ((*cache.find("123456789"))->name, "Bia");
  EXPECT_EQ((*inner.find("123456789"))->name, "Bia");

  ASSERT_TRUE(*cache.insert(account("223456789", "s", "Caio")));
  ASSERT_TRUE(*cache.markPolled("223456789"));
  int before = inner.finds;
  EXPECT_TRUE(cache.find("223456789")->has_value());
  EXPECT_EQ(inner.finds, before) << "a new account is cached from its insert";
}

// Registrations nobody ever polls with would otherwise be kept forever.
TEST(AccountExpiry, AccountsNeverPolledGoAfterTheirTime) {
  auto counting = std::make_unique<CountingStore>();
  CountingStore& inner = *counting;
  AccountCache cache(std::move(counting));
  ASSERT_TRUE(*cache.insert(account("111111111", "s", "Nunca consultou")));
  ASSERT_TRUE(*cache.insert(account("222222222", "s", "Consultou")));
  ASSERT_TRUE(*cache.markPolled("222222222"));
  ASSERT_TRUE(cache.find("111111111")->has_value());

  const std::time_t now = std::time(nullptr);
  EXPECT_EQ(*cache.expireUnpolled(now - 3600), 0u) << "registered just now: not yet";
  EXPECT_EQ(*cache.expireUnpolled(now + 3600), 1u);
  EXPECT_FALSE(cache.find("111111111")->has_value()) << "not answered from the cache either";
  EXPECT_TRUE(cache.find("222222222")->has_value());
  EXPECT_FALSE(*cache.markPolled("111111111")) << "an expired account cannot come back by polling";
  EXPECT_FALSE(inner.find("111111111")->has_value());
}

// A file from before accounts expired keeps every account: nobody knows whether they polled.
TEST(AccountExpiry, AccountsOfAnOlderFileCountAsPolled) {
  TempDir dir;
  const std::string db = dir.file("antigo.db");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TABLE accounts (id TEXT PRIMARY KEY, secret_sha256 BLOB NOT NULL,"
                         " name TEXT NOT NULL, created INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"
                         "INSERT INTO accounts VALUES ('123456789', zeroblob(32), 'Ana', 0)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  auto store = SqliteAccountStore::open(db);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(*(*store)->expireUnpolled(std::time(nullptr)), 0u);
  EXPECT_TRUE((*(*store)->find("123456789"))->polled);
  ASSERT_TRUE(*(*store)->insert(account("223456789", "s", "Bia")));
  EXPECT_FALSE((*(*store)->find("223456789"))->polled) << "new accounts start unpolled";
}

TEST(AccountCache, StaysCorrectPastItsBound) {
  auto counting = std::make_unique<CountingStore>();
  CountingStore& inner = *counting;
  AccountCache cache(std::move(counting), 2);
  std::vector<std::string> ids;
  for (int i = 0; i < 7; ++i) {
    ids.push_back(std::to_string(100000000 + i));
    ASSERT_TRUE(
        *cache.insert(account(ids.back(), "s" + std::to_string(i), "n" + std::to_string(i))));
  }
  for (int i = 0; i < 7; ++i) {
    auto a = cache.find(ids[i]);
    ASSERT_TRUE(a && a->has_value());
    EXPECT_EQ((*a)->name, "n" + std::to_string(i));
    EXPECT_TRUE(sameHash((*a)->secretHash, hashSecret("s" + std::to_string(i))));
  }
  EXPECT_GT(inner.finds, 0) << "the oldest entries were evicted and read again";
}

}  // namespace
}  // namespace signalserver
