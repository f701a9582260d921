#include <gtest/gtest.h>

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

  std::unique_ptr<SqliteAccountStore> inner = std::move(*SqliteAccountStore::open(":memory:"));
  int finds = 0;
};

TEST(AccountCache, RepeatedLookupsStayInMemory) {
  auto counting = std::make_unique<CountingStore>();
  CountingStore& inner = *counting;
  ASSERT_TRUE(*inner.insert(account("123456789", "s", "Ana")));
  AccountCache cache(std::move(counting));

  for (int i = 0; i < 5; ++i) ASSERT_TRUE(cache.find("123456789")->has_value());
  EXPECT_EQ(inner.finds, 1);

  ASSERT_FALSE(cache.rename("123456789", "Bia"));
  EXPECT_EQ((*cache.find("123456789"))->name, "Bia");
  EXPECT_EQ((*inner.find("123456789"))->name, "Bia");

  ASSERT_TRUE(*cache.insert(account("223456789", "s", "Caio")));
  int before = inner.finds;
  EXPECT_TRUE(cache.find("223456789")->has_value());
  EXPECT_EQ(inner.finds, before) << "a new account is cached from its insert";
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
