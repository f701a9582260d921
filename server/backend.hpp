#pragma once
#include <memory>
#include <string>

#include "account_store.hpp"
#include "relay.hpp"
#include "result.hpp"

namespace signalserver {

// Where the server keeps its state, chosen by --db.
struct Backend {
  std::unique_ptr<AccountStore> accounts;
  std::unique_ptr<Relay> relay;
};

// A path opens a SQLite file (accounts on disk, presence and queues in memory); a
// "postgresql://" address is meant for a store shared by several server processes.
Result<Backend> openBackend(const std::string& db);

}  // namespace signalserver
