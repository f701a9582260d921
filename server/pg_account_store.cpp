#include "pg_account_store.hpp"

#include <cstring>

namespace signalserver {
namespace {

std::string_view bytes(const SecretHash& h) {
  return {reinterpret_cast<const char*>(h.data()), h.size()};
}

}  // namespace

PgAccountStore::PgAccountStore(std::shared_ptr<PgPool> pool) : pool_(std::move(pool)) {
  pool_->addStatements({
      {"account_find", "SELECT secret_sha256, name, polled FROM accounts WHERE id = $1::text",
       true},
      {"account_insert",
       "INSERT INTO accounts (id, secret_sha256, name) VALUES ($1::text, $2::bytea, $3::text) "
       "ON CONFLICT (id) DO NOTHING"},
      {"account_rename", "UPDATE accounts SET name = $2::text WHERE id = $1::text"},
      {"account_polled", "UPDATE accounts SET polled = true WHERE id = $1::text"},
      {"account_expire",
       "DELETE FROM accounts WHERE NOT polled AND created < to_timestamp($1::bigint)"},
      {"account_insert_many",
       "INSERT INTO accounts (id, secret_sha256, name, polled) "
       "SELECT i, decode(h, 'hex'), n, true "
       "FROM unnest($1::text[], $2::text[], $3::text[]) AS a(i, h, n) "
       "ON CONFLICT (id) DO NOTHING"},
  });
}

Result<std::optional<Account>> PgAccountStore::find(const std::string& id) {
  using R = Result<std::optional<Account>>;
  auto r = pool_->run("account_find", {{id}});
  if (!r) return R::failure(r.error());
  if (r->rows() == 0) return R(std::nullopt);
  Account a;
  a.id = id;
  auto hash = r->at(0, 0);
  if (hash.size() != a.secretHash.size()) return R::failure("conta " + id + " com hash inválido");
  std::memcpy(a.secretHash.data(), hash.data(), hash.size());
  a.name = r->at(0, 1);
  a.polled = r->at(0, 2) == std::string_view("\1", 1);
  return R(std::move(a));
}

Result<bool> PgAccountStore::insert(const Account& account) {
  auto r = pool_->run("account_insert",
                      {{account.id}, {bytes(account.secretHash), true}, {account.name}});
  if (!r) return Result<bool>::failure(r.error());
  return r->affected() == 1;
}

Err PgAccountStore::rename(const std::string& id, const std::string& name) {
  auto r = pool_->run("account_rename", {{id}, {name}});
  if (!r) return r.error();
  return {};
}

Result<bool> PgAccountStore::markPolled(const std::string& id) {
  auto r = pool_->run("account_polled", {{id}});
  if (!r) return Result<bool>::failure(r.error());
  return r->affected() == 1;
}

Result<std::size_t> PgAccountStore::expireUnpolled(std::time_t registeredBefore) {
  auto r = pool_->run("account_expire", {{std::to_string(registeredBefore)}});
  if (!r) return Result<std::size_t>::failure(r.error());
  return static_cast<std::size_t>(r->affected());
}

Result<std::size_t> PgAccountStore::insertMany(const std::vector<Account>& accounts) {
  std::vector<std::string> ids, hashes, names;
  for (const Account& a : accounts) {
    ids.push_back(a.id);
    hashes.push_back(hexOf(a.secretHash));
    names.push_back(a.name);
  }
  auto r = pool_->run("account_insert_many",
                      {{pgTextArray(ids)}, {pgTextArray(hashes)}, {pgTextArray(names)}});
  if (!r) return Result<std::size_t>::failure(r.error());
  return static_cast<std::size_t>(r->affected());
}

}  // namespace signalserver
