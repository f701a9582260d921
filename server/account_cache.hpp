#pragma once
#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "account_store.hpp"

namespace signalserver {

// Keeps recently used accounts in memory so that the poll of an idle client, every few seconds,
// never reaches the database. A secret's hash never changes for an identity, so a cached entry can
// only go stale in its name, and only when another server process renames it. An account that has
// not polled yet is never answered from the cache: any node may expire it meanwhile, and its
// identity may then be given to someone else.
//
// Bounded by two generations: when the young one is full it becomes the old one and the previous
// old one is dropped; a hit in the old generation moves the entry back to the young one.
class AccountCache final : public AccountStore {
 public:
  explicit AccountCache(std::unique_ptr<AccountStore> inner, std::size_t generationSize = 200000);

  Result<std::optional<Account>> find(const std::string& id) override;
  Result<bool> insert(const Account& account) override;
  Err rename(const std::string& id, const std::string& name) override;
  Result<bool> markPolled(const std::string& id) override;
  Result<std::size_t> expireUnpolled(std::time_t registeredBefore) override;

 private:
  void remember(const Account& account);  // these two need mu_ held exclusively
  void forget(const std::string& id);

  std::unique_ptr<AccountStore> inner_;
  std::size_t generationSize_;
  std::shared_mutex mu_;
  std::unordered_map<std::string, Account> young_, old_;
};

}  // namespace signalserver
