#pragma once
// The sessions technicians hold on this computer: how an accepted offer becomes one, and the table
// of the connected ones, which the program's core lists, ends and counts through HostedSessions.
#include "core/hosted_sessions.hpp"
#include "core/timer_loop.hpp"
#include "host/device_key.hpp"
#include "rtc/peer_connection.hpp"
#include "signal/dispatch.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class App;
class HostSession;
class Messenger;

class Host : public HostedSessions, public OfferHandler {
 public:
  Host(App& app, Messenger& messenger);

  App& app() { return app_; }

  // The grant, the checks of the verification, the answer, and the session that lives on from it
  // (handle_offer.cpp).
  void handleOffer(const std::string& from, const std::string& name, const std::string& sdp,
                   const std::string& nonce) override;
  void handleMismatch(const std::string& from) override;
  // A certificate for `peer`'s next offer, kept until that offer (or the grant's lifetime): the
  // accept's fields that promise it ("fingerprint") and vouch for it with this computer's key
  // ("key", "signature"). An empty object when none could be made.
  nlohmann::json certify(const std::string& peer);

  nlohmann::ordered_json shown() const override;
  bool empty() const override;
  void closeAll(const std::string& text) override;

  // Lists a session that has just connected, under its technician; false, listing nothing, when
  // it is already closing (close removes its entry after it starts closing, so either this sees
  // it closing or close sees the entry).
  bool add(const std::shared_ptr<HostSession>& session);
  void remove(const HostSession& session);  // only if it is the one listed for its technician
  std::shared_ptr<HostSession> find(const std::string& peer) const;
  std::vector<std::shared_ptr<HostSession>> all() const;

 private:
  App& app_;
  Messenger& messenger_;
  DeviceKey key_;
  // What the technician is told and the person helped is shown when the verification fails.
  void mismatch(const std::string& peer, const std::string& why);

  struct Promised {
    rtc::Certificate certificate;
    TimePoint made;
  };
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<HostSession>> sessions_;
  std::map<std::string, Promised> promised_;    // by technician, under mu_
  std::map<std::string, TimePoint> answered_;  // when each technician's last offer was answered

};
