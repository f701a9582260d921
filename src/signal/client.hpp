#pragma once
// The program's side of the signalling server: one POST of one JSON object per exchange, the
// identity's registration, the poll loop and the presence of remembered devices.
#include "base/result.hpp"
#include "core/clock.hpp"
#include "signal/messenger.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class App;

class SignalClient : public Messenger {
 public:
  explicit SignalClient(App& app) : app_(app) {}

  // One exchange: the identity and secret are added to `req`; the reply when "ok" is true.
  // `heldMs`: how long the server may hold the request open, beyond the usual limit.
  Result<nlohmann::json> call(nlohmann::json req, long heldMs = 0);
  Result<> send(const std::string& to, const nlohmann::json& msg) override;
  Result<> registerId();  // `register` is a C++ keyword

  // A message from another computer: its sender's identity and name, and the decoded object.
  using Received =
      std::function<void(const std::string& from, const std::string& name, const nlohmann::json&)>;
  // Registers, then polls for ever, handing each message to `received` (signal_loop.cpp).
  [[noreturn]] void signalLoop(const Received& received);

  // Asks the server which of `ids` are online and shows it on the pages (presence.cpp).
  void refreshDevices(const std::vector<std::string>& ids);

 private:
  // Polls come quickly while an exchange is under way: until 40 s after the last message either
  // way.
  void busyFor40s();
  bool busy() const;

  App& app_;
  std::atomic<TimePoint> busyTill_{};
};
