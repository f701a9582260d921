#pragma once
#include <ctime>
#include <optional>
#include <string>

#include "identity.hpp"
#include "result.hpp"

namespace signalserver {

struct Account {
  std::string id;
  SecretHash secretHash{};
  std::string name;
  // Whether it has polled since it was registered: accounts that never do are dropped after a
  // while (unpolledAccountLifetime), so that registrations nobody uses do not pile up forever.
  bool polled = false;
};

// Persistent accounts. SQLite is the embedded default; a PostgreSQL store shared by several server
// processes implements the same operations.
class AccountStore {
 public:
  virtual ~AccountStore() = default;

  virtual Result<std::optional<Account>> find(const std::string& id) = 0;
  // Adds the account unless its identity is taken; the value says whether it was added.
  virtual Result<bool> insert(const Account& account) = 0;
  virtual Err rename(const std::string& id, const std::string& name) = 0;
  // Notes the account's first poll; false when the account no longer exists.
  virtual Result<bool> markPolled(const std::string& id) = 0;
  // Deletes the accounts never polled that were registered before registeredBefore (seconds since
  // the epoch); returns how many went.
  virtual Result<std::size_t> expireUnpolled(std::time_t registeredBefore) = 0;
};

}  // namespace signalserver
