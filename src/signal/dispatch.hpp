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
  // May take seconds (the answer gathers candidates): called on a task of its own.
  virtual void handleOffer(const std::string& from, const std::string& name,
                           const std::string& sdp) = 0;
};

void dispatch(App& app, Consent& consent, OfferHandler& offers, const std::string& from,
              const std::string& name, const nlohmann::json& msg);
