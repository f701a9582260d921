#include "pg_schema.hpp"

#include <charconv>

namespace signalserver {
namespace {

// Step n brings the schema from version n to n + 1. Steps are only ever appended.
//
// presence is UNLOGGED: after a crash of the database it is empty, which only means that every
// device counts as offline until its next poll, and it saves a WAL write per presence update.
const char* const steps[] = {
    R"SQL(
CREATE TABLE accounts (
  id text PRIMARY KEY,
  secret_sha256 bytea NOT NULL,
  name text NOT NULL,
  created timestamptz NOT NULL DEFAULT now()
);
CREATE UNLOGGED TABLE presence (
  id text PRIMARY KEY,
  last_seen timestamptz NOT NULL
);
CREATE INDEX presence_last_seen ON presence (last_seen);
CREATE TABLE messages (
  seq bigserial PRIMARY KEY,
  recipient text NOT NULL,
  sender text NOT NULL,
  name text NOT NULL,
  msg text NOT NULL,
  bytes integer NOT NULL,
  expires timestamptz NOT NULL
);
CREATE INDEX messages_recipient ON messages (recipient, seq);
CREATE INDEX messages_expires ON messages (expires);

-- Queues one message unless the recipient is offline or its queue is at a limit. Locking the
-- recipient's presence row serialises the sends to one recipient, so the count and the byte sum
-- are never read stale by two nodes at once, and the messages' order is their commit order.
-- The sender's name is read here rather than taken from the node, whose cached copy may predate
-- a rename made through another node.
CREATE FUNCTION brevanto_push(p_to text, p_from text, p_msg text,
                              p_window interval, p_lifetime interval,
                              p_max_count integer, p_max_bytes bigint)
RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  n integer;
  b bigint;
  sender_name text;
  size integer;
BEGIN
  PERFORM 1 FROM presence WHERE id = p_to AND last_seen > now() - p_window FOR UPDATE;
  IF NOT FOUND THEN
    RETURN 'offline';
  END IF;
  SELECT name INTO sender_name FROM accounts WHERE id = p_from;
  sender_name := coalesce(sender_name, '');
  size := octet_length(p_msg) + octet_length(sender_name) + octet_length(p_from);
  SELECT count(*), coalesce(sum(bytes), 0) INTO n, b
    FROM messages WHERE recipient = p_to AND expires > now();
  IF n >= p_max_count OR b + size > p_max_bytes THEN
    RETURN 'full';
  END IF;
  INSERT INTO messages (recipient, sender, name, msg, bytes, expires)
    VALUES (p_to, p_from, sender_name, p_msg, size, now() + p_lifetime);
  RETURN 'queued';
END
$$;
)SQL",
    // Every flush rewrites the presence rows of the devices polled in the last second. Without an
    // index on last_seen, and with room left in each page, such an update stays in the row's page
    // and touches no index; the sweep that used the index reads the whole table every few seconds
    // instead, which costs far less.
    R"SQL(
DROP INDEX presence_last_seen;
ALTER TABLE presence SET (fillfactor = 50);
)SQL",
    // Accounts never polled expire; those from before count as polled, since nobody knows. One
    // sender may hold at most a quarter of a recipient's queue, in count and in bytes, so that a
    // flood from one account leaves room for the others. The signature stays, so that a node
    // still running the previous version keeps working and keeps the new rule too.
    R"SQL(
ALTER TABLE accounts ADD COLUMN polled boolean NOT NULL DEFAULT true;
ALTER TABLE accounts ALTER COLUMN polled SET DEFAULT false;
CREATE INDEX accounts_unpolled ON accounts (created) WHERE NOT polled;
CREATE OR REPLACE FUNCTION brevanto_push(p_to text, p_from text, p_msg text,
                                         p_window interval, p_lifetime interval,
                                         p_max_count integer, p_max_bytes bigint)
RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  n integer;
  b bigint;
  mine integer;
  mine_bytes bigint;
  sender_name text;
  size integer;
BEGIN
  PERFORM 1 FROM presence WHERE id = p_to AND last_seen > now() - p_window FOR UPDATE;
  IF NOT FOUND THEN
    RETURN 'offline';
  END IF;
  SELECT name INTO sender_name FROM accounts WHERE id = p_from;
  sender_name := coalesce(sender_name, '');
  size := octet_length(p_msg) + octet_length(sender_name) + octet_length(p_from);
  SELECT count(*), coalesce(sum(bytes), 0),
         count(*) FILTER (WHERE sender = p_from),
         coalesce(sum(bytes) FILTER (WHERE sender = p_from), 0)
    INTO n, b, mine, mine_bytes
    FROM messages WHERE recipient = p_to AND expires > now();
  IF n >= p_max_count OR b + size > p_max_bytes
     OR mine >= p_max_count / 4 OR mine_bytes + size > p_max_bytes / 4 THEN
    RETURN 'full';
  END IF;
  INSERT INTO messages (recipient, sender, name, msg, bytes, expires)
    VALUES (p_to, p_from, sender_name, p_msg, size, now() + p_lifetime);
  RETURN 'queued';
END
$$;
)SQL",
    // The held poll that may take its device's messages (PollClaim in relay.hpp); null when the
    // device's last poll was answered at once. A node of the previous version still running
    // leaves it alone.
    R"SQL(
ALTER TABLE presence ADD COLUMN poller text;
)SQL",
};

constexpr int latest = sizeof steps / sizeof steps[0];

}  // namespace

Err upgradeSchema(PgPool& pool) {
  // One transaction per run of execute: the lock is held until the upgrade is committed.
  std::string sql =
      "SELECT pg_advisory_xact_lock(7316001);"
      "CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL);"
      "INSERT INTO schema_version SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version);";
  auto seen = pool.execute(sql + "SELECT version FROM schema_version");
  if (!seen) return "esquema: " + seen.error();
  int version = 0;
  auto v = seen->at(0, 0);
  std::from_chars(v.data(), v.data() + v.size(), version);
  if (version > latest)
    return "esquema: o banco está na versão " + std::to_string(version) +
           ", mais nova que a deste servidor (" + std::to_string(latest) + ")";
  if (version == latest) return {};
  // Another node may have upgraded meanwhile: the steps run only if the version is still the one
  // read, checked under the lock.
  std::string upgrade = sql + "DO $$ BEGIN IF (SELECT version FROM schema_version) <> " +
                        std::to_string(version) +
                        " THEN RAISE EXCEPTION 'schema_version changed'; END IF; END $$;";
  for (int i = version; i < latest; ++i) upgrade += steps[i];
  upgrade += "UPDATE schema_version SET version = " + std::to_string(latest) + ";";
  if (auto done = pool.execute(upgrade); !done) {
    // A concurrent start did the work: read again.
    auto again = pool.execute(sql + "SELECT version FROM schema_version");
    if (again && again->at(0, 0) == std::to_string(latest)) return {};
    return "esquema: " + done.error();
  }
  return {};
}

}  // namespace signalserver
