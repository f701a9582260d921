#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class App;

// One accepted technician's live session on this computer.
class HostSession : public std::enable_shared_from_this<HostSession> {
 public:
  HostSession(App& app, std::string peer, std::string name, bool files, bool admin);

  // Shown in the state snapshot as one "hosted" entry.
  const std::string Peer;
  const std::string Name;
  std::int64_t Since = 0;
  const bool Files;
  const bool Admin;
  std::atomic<bool> Blocked{false};

  nlohmann::ordered_json shown() const;

  // Ends the session once, telling the technician `reason`; later calls do nothing.
  void close(const std::string& reason);

 private:
  App& app_;
  std::atomic<bool> closed_{false};
};
