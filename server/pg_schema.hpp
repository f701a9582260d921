#pragma once
#include "pg_pool.hpp"

namespace signalserver {

// Brings the database's tables up to the version this server needs. Every node runs it at start;
// an advisory lock lets one node at a time do it, and the version table records what is done, so
// a node started later, or an older database, only gets the steps it lacks.
Err upgradeSchema(PgPool& pool);

}  // namespace signalserver
