#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "account_store.hpp"
#include "clock.hpp"
#include "rate_limiter.hpp"
#include "relay.hpp"
#include "turn_credentials.hpp"

namespace signalserver {

// What goes back to the client. Clients read only the body; the status is for people and proxies.
struct Reply {
  unsigned status = 200;
  std::string body;
};

Reply refusal(unsigned status, std::string_view text);

// The signalling protocol: one JSON object in, one JSON object out, with the actions register,
// poll, send and status. Safe to call from several threads at once.
class SignalService {
 public:
  SignalService(AccountStore& accounts, Relay& relay, RateLimiter& registerLimit,
                Now now = systemNow());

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

 private:
  using json = nlohmann::json;

  Reply registerAccount(const json& req, const std::string& peer);
  Reply poll(const Account& caller);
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
};

}  // namespace signalserver
