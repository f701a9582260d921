#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace signalserver {

// Counts open connections, in all and per client address, so that one address holding many
// connections cannot take the places everyone else needs. A place is held by a Slot and given
// back when the Slot goes.
class ConnectionCap : public std::enable_shared_from_this<ConnectionCap> {
 public:
  class Slot {
   public:
    Slot(std::shared_ptr<ConnectionCap> cap, std::string key)
        : cap_(std::move(cap)), key_(std::move(key)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { cap_->release(key_); }

   private:
    std::shared_ptr<ConnectionCap> cap_;
    std::string key_;
  };

  ConnectionCap(std::size_t total, std::size_t perAddress)
      : total_(total), perAddress_(perAddress) {}

  // A place for a connection from key, or nullptr when the server or that address is at its cap.
  // An empty key (a trusted proxy, which carries many clients) counts only towards the total.
  std::unique_ptr<Slot> take(const std::string& key);

 private:
  void release(const std::string& key);

  std::size_t total_, perAddress_;
  std::mutex mu_;
  std::size_t open_ = 0;
  std::unordered_map<std::string, std::size_t> byAddress_;
};

}  // namespace signalserver
