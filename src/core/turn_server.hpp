#pragma once
#include <mutex>
#include <string>
#include <vector>

// A TURN relay with the short-lived credentials the signalling server handed out for it. Both
// ends of a session add it to their ICE servers, so a connection between networks that block
// each other can go through the relay. The credentials are secrets: never logged.
struct TurnServer {
  std::vector<std::string> urls;
  std::string username;
  std::string credential;

  bool operator==(const TurnServer&) const = default;
};

// The relays the signalling server offers now, renewed by every register and poll reply; the App
// holds them, with a lock of their own: the state snapshot and each new peer connection read them,
// the signalling loop replaces them.
class TurnRelays {
 public:
  // True when the list changed, so the caller broadcasts the state.
  bool set(std::vector<TurnServer> relays);
  std::vector<TurnServer> get() const;

 private:
  mutable std::mutex mu_;
  std::vector<TurnServer> relays_;
};
