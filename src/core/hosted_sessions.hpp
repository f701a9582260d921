#pragma once
// What the program's core needs of the sessions that technicians hold on this computer: their
// entries for the pages, whether there are any, and a way to end them all. The host side
// implements it; the core knows nothing else of sessions.
#include <nlohmann/json.hpp>

#include <string>

class HostedSessions {
 public:
  virtual ~HostedSessions() = default;
  // The state snapshot's "hosted" list. Never called with the App's lock held.
  virtual nlohmann::ordered_json shown() const = 0;
  virtual bool empty() const = 0;
  // Ends every session; a non-empty `text` reaches each technician first. Returns once they are.
  virtual void closeAll(const std::string& text) = 0;
};
