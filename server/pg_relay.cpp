#include "pg_relay.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "identity.hpp"
#include "limits.hpp"
#include "log.hpp"
#include "texts.hpp"

namespace signalserver {
namespace {

// Well inside the online window: a presence row this recent cannot lapse before the next flush
// refreshes it, so a poll that finds one leaves the write to that flush.
constexpr std::chrono::seconds presenceFresh{5};

std::string interval(std::chrono::seconds s) { return std::to_string(s.count()) + " seconds"; }

// A bigint column in binary form: eight bytes, most significant first.
std::int64_t bigint(std::string_view v) {
  std::uint64_t x = 0;
  for (unsigned char c : v) x = (x << 8) | c;
  return static_cast<std::int64_t>(x);
}

}  // namespace

PgRelay::PgRelay(std::shared_ptr<PgPool> pool, std::string url)
    : pool_(std::move(pool)), url_(std::move(url)) {
  pool_->addStatements({
      // After the push's own commit, so that a node woken by it finds the message.
      {"arrival", "SELECT pg_notify($1::text, $2::text)"},
      {"presence_touch",
       "INSERT INTO presence (id, last_seen) SELECT i, now() FROM unnest($1::text[]) AS p(i) "
       "ON CONFLICT (id) DO UPDATE SET last_seen = excluded.last_seen"},
      // One round trip per poll. The presence row is written here only when no node has written
      // it lately (a device's first poll, or its first after a pause), so that the device is
      // online everywhere from that poll on; otherwise the next flush refreshes it. A poll
      // answered at once drops a held poll's claim (PollClaim), in whichever of the two
      // statements applies, so that the same row is never written twice. Expired messages of
      // this recipient go too; they are deleted, not handed over.
      {"take",
       "WITH touched AS ("
       "  INSERT INTO presence (id, last_seen) SELECT $1::text, now() "
       "  WHERE NOT EXISTS (SELECT 1 FROM presence "
       "                    WHERE id = $1::text AND last_seen > now() - $2::interval) "
       "  ON CONFLICT (id) DO UPDATE SET last_seen = excluded.last_seen, poller = NULL), "
       "released AS ("
       "  UPDATE presence SET poller = NULL "
       "  WHERE id = $1::text AND poller IS NOT NULL AND last_seen > now() - $2::interval) "
       "DELETE FROM messages WHERE recipient = $1::text "
       "RETURNING seq, expires > now(), sender, name, msg",
       true},
      // A held poll begins: its claim, and presence with it, in the same round trip.
      {"take_claiming",
       "WITH claimed AS ("
       "  INSERT INTO presence (id, last_seen, poller) VALUES ($1::text, now(), $2::text) "
       "  ON CONFLICT (id) DO UPDATE SET last_seen = excluded.last_seen, poller = excluded.poller) "
       "DELETE FROM messages WHERE recipient = $1::text "
       "RETURNING seq, expires > now(), sender, name, msg",
       true},
      // A held poll looks again: only while its claim stands.
      {"take_claimed",
       "DELETE FROM messages WHERE recipient = $1::text "
       "  AND EXISTS (SELECT 1 FROM presence WHERE id = $1::text AND poller = $2::text) "
       "RETURNING seq, expires > now(), sender, name, msg",
       true},
      {"push",
       "SELECT brevanto_push($1::text, $2::text, $3::text, $4::interval, $5::interval, "
       "$6::integer, $7::bigint)"},
      {"online",
       "SELECT id FROM presence WHERE id = ANY($1::text[]) AND last_seen > now() - $2::interval"},
      {"sweep_messages", "DELETE FROM messages WHERE expires <= now()"},
      {"sweep_presence", "DELETE FROM presence WHERE last_seen <= now() - $1::interval"},
  });
}

Result<std::vector<Message>> PgRelay::poll(const std::string& id, const PollClaim& claim,
                                           TimePoint) {
  using R = Result<std::vector<Message>>;
  {
    std::lock_guard lock(mu_);
    pending_.insert(id);
  }
  auto r = claim.step == PollClaim::Step::answeredAtOnce
               ? pool_->run("take", {{id}, {interval(presenceFresh)}})
               : pool_->run(claim.step == PollClaim::Step::begins ? "take_claiming" : "take_claimed",
                            {{id}, {claim.token}});
  if (!r) return R::failure(r.error());
  // DELETE … RETURNING has no order of its own; the sequence number is the order of sending.
  std::vector<std::pair<std::int64_t, Message>> taken;
  for (int i = 0; i < r->rows(); ++i) {
    if (r->at(i, 1) != std::string_view("\1", 1)) continue;  // expired
    taken.emplace_back(
        bigint(r->at(i, 0)),
        Message{std::string(r->at(i, 2)), std::string(r->at(i, 3)), std::string(r->at(i, 4))});
  }
  std::sort(taken.begin(), taken.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Message> out;
  out.reserve(taken.size());
  for (auto& t : taken) out.push_back(std::move(t.second));
  return out;
}

Result<PushOutcome> PgRelay::push(const std::string& to, Message m, TimePoint) {
  using R = Result<PushOutcome>;
  // Sizes are counted as the embedded relay counts them, by the database (see brevanto_push),
  // which takes a quarter of these limits as the sender's share (maxQueued…PerSender).
  static_assert(maxQueuedMessagesPerSender == maxQueuedMessages / 4 &&
                maxQueuedBytesPerSender == maxQueuedBytes / 4);
  auto r = pool_->run("push", {{to},
                               {m.from},
                               {m.msg},
                               {interval(onlineWindow)},
                               {interval(messageLifetime)},
                               {std::to_string(maxQueuedMessages)},
                               {std::to_string(maxQueuedBytes)}});
  if (!r) return R::failure(r.error());
  std::string_view outcome = r->rows() == 1 ? r->at(0, 0) : std::string_view();
  if (outcome == "queued") {
    // Lost, the notification costs a held poll its wake-up only: the message waits for its next
    // poll as it would without one.
    if (auto n = pool_->run("arrival", {{arrivalChannel}, {to}}); !n && !texts::isStoreDown(n.error()))
      logLine("aviso de chegada: " + n.error());
    return PushOutcome::queued;
  }
  if (outcome == "offline") return PushOutcome::offline;
  if (outcome == "full") return PushOutcome::full;
  return R::failure("resposta inesperada do banco ao enfileirar");
}

Result<std::vector<bool>> PgRelay::online(const std::vector<std::string>& ids, TimePoint) {
  using R = Result<std::vector<bool>>;
  std::vector<bool> out(ids.size(), false);
  // Only an identity can be online; anything else is not worth a trip to the database.
  std::vector<std::string> asked;
  for (const std::string& id : ids)
    if (isIdentity(id)) asked.push_back(id);
  if (asked.empty()) return out;
  auto r = pool_->run("online", {{pgTextArray(asked)}, {interval(onlineWindow)}});
  if (!r) return R::failure(r.error());
  std::unordered_set<std::string> present;
  for (int i = 0; i < r->rows(); ++i) present.emplace(r->at(i, 0));
  for (std::size_t i = 0; i < ids.size(); ++i) out[i] = present.count(ids[i]) > 0;
  return out;
}

void PgRelay::flush(TimePoint) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mu_);
    ids.assign(pending_.begin(), pending_.end());
    pending_.clear();
  }
  if (ids.empty()) return;
  // The same order on every node, so two nodes' batches lock shared rows without a deadlock.
  std::sort(ids.begin(), ids.end());
  if (auto r = pool_->run("presence_touch", {{pgTextArray(ids)}}); !r) {
    // A row left stale this way is written by the identity's next poll instead.
    if (!texts::isStoreDown(r.error())) logLine("presença: " + r.error());
  }
}

void PgRelay::touch(const std::string& id, TimePoint) {
  std::lock_guard lock(mu_);
  pending_.insert(id);
}

void PgRelay::onArrival(std::function<void(const std::string& id)> arrived) {
  listener_.reset();  // its thread ends before another starts, or before nothing is to be called
  if (arrived) listener_ = std::make_unique<PgListener>(url_, std::move(arrived));
}

void PgRelay::sweep(TimePoint) {
  // Every node sweeps; the deletes are idempotent, so nodes sweeping at once only repeat work.
  // While the database is away the pool has said so once already.
  auto messages = pool_->run("sweep_messages", {});
  if (!messages && !texts::isStoreDown(messages.error())) logLine("limpeza: " + messages.error());
  const std::string window = interval(onlineWindow);
  auto presence = pool_->run("sweep_presence", {{window}});
  if (!presence && !texts::isStoreDown(presence.error())) logLine("limpeza: " + presence.error());
}

}  // namespace signalserver
