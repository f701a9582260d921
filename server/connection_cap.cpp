#include "connection_cap.hpp"

namespace signalserver {

std::unique_ptr<ConnectionCap::Slot> ConnectionCap::take(const std::string& key) {
  {
    std::lock_guard lock(mu_);
    if (open_ >= total_) return nullptr;
    if (!key.empty()) {
      std::size_t& n = byAddress_[key];
      if (n >= perAddress_) return nullptr;
      ++n;
    }
    ++open_;
  }
  return std::make_unique<Slot>(shared_from_this(), key);
}

void ConnectionCap::release(const std::string& key) {
  std::lock_guard lock(mu_);
  --open_;
  if (key.empty()) return;
  auto it = byAddress_.find(key);
  if (it != byAddress_.end() && --it->second == 0) byAddress_.erase(it);
}

}  // namespace signalserver
