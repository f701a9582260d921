#include "core/turn_server.hpp"

bool TurnRelays::set(std::vector<TurnServer> relays) {
  std::lock_guard lock(mu_);
  if (relays_ == relays) return false;
  relays_ = std::move(relays);
  return true;
}

std::vector<TurnServer> TurnRelays::get() const {
  std::lock_guard lock(mu_);
  return relays_;
}
