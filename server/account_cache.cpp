#include "account_cache.hpp"

#include <mutex>

namespace signalserver {

AccountCache::AccountCache(std::unique_ptr<AccountStore> inner, std::size_t generationSize)
    : inner_(std::move(inner)), generationSize_(generationSize ? generationSize : 1) {}

void AccountCache::forget(const std::string& id) {
  young_.erase(id);
  old_.erase(id);
}

void AccountCache::remember(const Account& account) {
  if (young_.size() >= generationSize_) {
    old_ = std::move(young_);
    young_.clear();
  }
  young_.insert_or_assign(account.id, account);
}

Result<std::optional<Account>> AccountCache::find(const std::string& id) {
  using R = Result<std::optional<Account>>;
  {
    std::shared_lock lock(mu_);
    if (auto it = young_.find(id); it != young_.end() && it->second.polled) return R(it->second);
  }
  // A miss reads the store under the exclusive lock, so a rename cannot slip in between the read
  // and remembering it; the store serialises its own access anyway.
  std::unique_lock lock(mu_);
  if (auto it = young_.find(id); it != young_.end() && it->second.polled) return R(it->second);
  if (auto it = old_.find(id); it != old_.end() && it->second.polled) {
    Account a = std::move(it->second);
    old_.erase(it);
    remember(a);
    return R(std::move(a));
  }
  auto r = inner_->find(id);
  if (r && r->has_value()) remember(**r);
  if (r && !r->has_value()) forget(id);
  return r;
}

Result<bool> AccountCache::insert(const Account& account) {
  auto r = inner_->insert(account);
  if (r && *r) {
    std::unique_lock lock(mu_);
    remember(account);
  }
  return r;
}

Err AccountCache::rename(const std::string& id, const std::string& name) {
  std::unique_lock lock(mu_);
  // Renamed under the lock, so a concurrent find cannot put the old name back into the cache.
  if (auto e = inner_->rename(id, name)) return e;
  for (auto* gen : {&young_, &old_})
    if (auto it = gen->find(id); it != gen->end()) it->second.name = name;
  return {};
}

Result<bool> AccountCache::markPolled(const std::string& id) {
  std::unique_lock lock(mu_);
  auto r = inner_->markPolled(id);
  if (!r) return r;
  for (auto* gen : {&young_, &old_})
    if (auto it = gen->find(id); it != gen->end()) it->second.polled = *r;
  if (!*r) forget(id);
  return r;
}

Result<std::size_t> AccountCache::expireUnpolled(std::time_t registeredBefore) {
  // Unpolled entries are never answered from the cache, so the ones left here do no harm.
  return inner_->expireUnpolled(registeredBefore);
}

}  // namespace signalserver
