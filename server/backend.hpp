#pragma once
#include <cstddef>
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

bool isPostgresAddress(const std::string& db);

// A path opens a SQLite file (accounts on disk, presence and queues in memory), for one server
// process. A "postgresql://" address (libpq's URI form) keeps all three in PostgreSQL, shared by
// every server process that names the same database, over at most `connections` connections;
// the schema is created or upgraded on the way.
Result<Backend> openBackend(const std::string& db, std::size_t connections);

}  // namespace signalserver
