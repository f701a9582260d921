#pragma once
#include <optional>
#include <string>

#include "identity.hpp"
#include "result.hpp"

namespace signalserver {

struct Account {
  std::string id;
  SecretHash secretHash{};
  std::string name;
};

// Persistent accounts. SQLite is the embedded default; a PostgreSQL store shared by several server
// processes implements the same three operations.
class AccountStore {
 public:
  virtual ~AccountStore() = default;

  virtual Result<std::optional<Account>> find(const std::string& id) = 0;
  // Adds the account unless its identity is taken; the value says whether it was added.
  virtual Result<bool> insert(const Account& account) = 0;
  virtual Err rename(const std::string& id, const std::string& name) = 0;
};

}  // namespace signalserver
