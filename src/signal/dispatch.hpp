#pragma once
// Routing of the messages other computers send through the signalling server.
#include <nlohmann/json.hpp>

#include <string>

class App;
class Consent;

// What takes up a technician's offer: the host side implements it.
class OfferHandler {
 public:
  virtual ~OfferHandler() = default;
  // May take seconds (the answer gathers candidates): called on a task of its own. `nonce`
  // reveals what the request committed to; empty when the offer has none.
  virtual void handleOffer(const std::string& from, const std::string& name, const std::string& sdp,
                           const std::string& nonce) = 0;
  // The technician's page found the answer's certificate not the one the accept promised.
  virtual void handleMismatch(const std::string& from) = 0;
};

void dispatch(App& app, Consent& consent, OfferHandler& offers, const std::string& from,
              const std::string& name, const nlohmann::json& msg);
