#pragma once
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account_store.hpp"
#include "clock.hpp"
#include "poll_waits.hpp"
#include "rate_limiter.hpp"
#include "relay.hpp"
#include "turn_credentials.hpp"

namespace signalserver {

struct Hold;

// What goes back to the client. Clients read only the body; the status is for people and proxies.
// A poll the server holds open has no body yet, only `hold`.
struct Reply {
  unsigned status = 200;
  std::string body;
  std::shared_ptr<Hold> hold;
};

// A held poll: the connection waits until `wait` is woken or `until` comes, calling `refresh`
// every few seconds meanwhile (it keeps the caller present), then sends what `answer` gives, or
// `empty` when a newer poll of the caller superseded it. A connection the client has closed by
// then gets neither: what is queued stays for the client's next poll.
struct Hold {
  std::shared_ptr<PollWait> wait;
  std::chrono::steady_clock::time_point until;
  std::function<void()> refresh;
  std::function<Reply()> answer;
  std::function<Reply()> empty;
};

Reply refusal(unsigned status, std::string_view text);

// The signalling protocol: one JSON object in, one JSON object out, with the actions register,
// poll, send and status. Safe to call from several threads at once.
class SignalService {
 public:
  SignalService(AccountStore& accounts, Relay& relay, RateLimiter& registerLimit,
                Now now = systemNow());
  ~SignalService() { relay_.onArrival({}); }
  SignalService(const SignalService&) = delete;
  SignalService& operator=(const SignalService&) = delete;

  // peer is the client's network address (limitKey); registrations are rate-limited by it.
  Reply handle(std::string_view body, const std::string& peer);

  // From now on, register and poll replies carry "turn": credentials for this relay, for the
  // caller's identity. Set before the service is shared between threads.
  void offerTurn(TurnCredentials turn) { turn_ = std::move(turn); }

  // From now on, sends and status queries are rate-limited per account. Set before the service
  // is shared between threads; the limiters must outlive it.
  void limitPerAccount(RateLimiter& sends, RateLimiter& statusQueries) {
    sendLimit_ = &sends;
    statusLimit_ = &statusQueries;
  }

  // Deletes the accounts registered long ago (unpolledAccountLifetime) that never polled.
  void expireAccounts();

  // A poll that says how long it may wait ("wait", in seconds) is held open for that long, at most
  // `most`, until a message arrives for its caller; its reply then says "wait" with the time
  // granted, so the client knows. Zero (the default) answers every poll at once, as a server that
  // does not know the field does. Set before the service is shared between threads.
  void holdPolls(std::chrono::seconds most) { maxHold_ = most; }
  // The waits of held polls (for the timer thread's sweep).
  PollWaits& pollWaits() { return waits_; }

 private:
  using json = nlohmann::json;

  Reply registerAccount(const json& req, const std::string& peer);
  Reply poll(const Account& caller, const json& req);
  Reply pollReply(const std::string& id, const PollClaim& claim, std::chrono::seconds held);
  Reply send(const Account& caller, const json& req);
  Reply status(const Account& caller, const json& req);

  // The caller's account when "id" and "secret" match one, nullopt when they do not.
  Result<std::optional<Account>> authenticate(const json& req);
  Result<std::string> createAccount(const SecretHash& hash, const std::string& name);
  Reply internalError(std::string_view what, const std::string& detail);
  Reply welcome(json body, const std::string& id) const;

  AccountStore& accounts_;
  Relay& relay_;
  RateLimiter& registerLimit_;
  RateLimiter* sendLimit_ = nullptr;
  RateLimiter* statusLimit_ = nullptr;
  Now now_;
  std::optional<TurnCredentials> turn_;
  std::chrono::seconds maxHold_{0};
  PollWaits waits_;
};

}  // namespace signalserver
