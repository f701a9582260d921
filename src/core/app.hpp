#pragma once
#include "core/bounded_queue.hpp"
#include "core/config.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class HostSession;

using Clock = std::chrono::steady_clock;
using Error = std::optional<std::string>;  // empty: success

// The pending access request shown to the local user.
struct Prompt {
  std::string ReqID;
  std::string From;
  std::string Name;
  bool seen = false;
};

// What the local user allowed one technician, until when.
struct Grant {
  bool files = false;
  bool admin = false;
  Clock::time_point expires;
};

// One open event stream: the page's queue of serialised messages, and how to wake its writer.
struct Subscriber {
  BoundedQueue<std::shared_ptr<const std::string>> queue{64};
  std::function<void()> wake;  // called under App::mu after a message was queued; must not block
};

// The application object: every piece of state more than one task touches, under one mutex.
// The mutex is not re-entrant; it is held only to read or change fields and in saveCfg, never
// across network, window, wait or broadcast calls.
class App {
 public:
  std::mutex mu;
  std::string dir;
  Config cfg;
  bool online = false;
  std::shared_ptr<Prompt> prompt;
  std::map<std::string, Grant> grants;
  std::map<std::string, std::shared_ptr<HostSession>> sessions;
  std::set<std::shared_ptr<Subscriber>> subs;
  std::map<std::string, bool> devOn;
  bool hadUI = false;
  Clock::time_point lastUI;
  Clock::time_point busyTill;
  std::string token;
  int port = 0;
  std::string autoPeer;
  bool autoFiles = false;
  Clock::time_point autoUntil;

  // Configuration (config_store.cpp). saveCfg runs with mu held (or before any worker exists).
  void loadConfig();
  void saveCfg();

  // State to the pages (state.cpp). None of them may be called with mu held.
  // Messages keep the key order they were built with (ordered_json).
  nlohmann::ordered_json state();
  void broadcast(const nlohmann::ordered_json& msg);
  void broadcastState();

  // Start-up and shutdown (serve_local.cpp, housekeeping.cpp, quit.cpp).
  Error serveLocal(int port);
  void housekeeping();
  [[noreturn]] void quit();

  // Signalling (signal/).
  Error call(nlohmann::json req, nlohmann::json* reply = nullptr);
  Error send(const std::string& to, const nlohmann::json& msg);
  Error registerId();  // `register` is a C++ keyword
  void setOnline(bool on);
  [[noreturn]] void signalLoop();
  void dispatch(const std::string& from, const std::string& name, const nlohmann::json& msg);
  void handleRequest(const std::string& from, const std::string& name);
  void resolvePrompt(const std::string& reqId, bool allow, bool files, bool admin);
  void refreshDevices(const std::vector<std::string>& ids);

  // Host sessions (host/).
  void handleOffer(const std::string& from, const std::string& name, const std::string& sdp);

  // Desktop integration.
  void openUI();
  std::string uiURL() const;
};

// Installation upkeep and keyboard capture, filled by the desktop-integration code.
void maintainInstall(App& app);
void setKeyCapture(bool on);
// Owns the main thread until the user chooses to leave.
void runTray(App& app);
