#pragma once
// The program's shared state and its rules: the configuration, the pages that listen, the open
// access request and what the local user allowed, the devices' presence and the upkeep. Every
// field is private under one lock; the other folders change state only through these methods.
//
// The lock is not re-entrant; it is held only to read or change fields and to save the
// configuration, never across network, window, wait or broadcast calls.
#include "core/bounded_queue.hpp"
#include "core/clock.hpp"
#include "core/config.hpp"
#include "core/history.hpp"
#include "core/timer_loop.hpp"
#include "core/turn_server.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class HostedSessions;

// How long the local user has to answer an access request before it is refused.
inline constexpr auto promptLife = std::chrono::seconds(60);

// The pending access request shown to the local user.
struct Prompt {
  std::string ReqID;
  std::string From;
  std::string Name;
  std::string Commit;  // the technician's commitment to its certificate; empty from older pages
  TimePoint Expires;   // when it is refused unanswered
};

// What the local user allowed one technician, until when.
struct Grant {
  bool files = false;
  bool admin = false;
  TimePoint expires;
  std::string commit;  // the request's commitment, which the offer must reveal; empty: none came
};

// One open event stream: the page's queue of serialised messages, and how to wake its writer.
struct Subscriber {
  BoundedQueue<std::shared_ptr<const std::string>> queue{64};
  std::function<void()>
      wake;  // called with the App's lock held after a message was queued; must not block
  // While its first state is being taken the page is already subscribed: what is broadcast then
  // waits here and follows that state. Both under the App's lock.
  bool joining = false;
  std::vector<std::shared_ptr<const std::string>> early;
};

// A file pulled from another computer, open from its first batch until its last (saving.cpp).
// Shared, so that a request still writing a batch keeps it open while it is dropped.
struct SavingFile {
  std::shared_ptr<std::FILE> file;
  std::string path;
  std::string name;  // as the other computer named it, for the history
  // Bytes written so far, shared by every copy (one batch of a file is written at a time).
  std::shared_ptr<std::int64_t> written = std::make_shared<std::int64_t>(0);
};

// How an access request is taken (admit).
struct Admission {
  enum Kind {
    Returning,  // the technician of an elevated restart, allowed once without asking
    Asked,      // the local user is now asked: `prompt`
    Repeated,   // the same technician asked again while being asked: nothing to do
    Busy,       // another technician is being asked
  } kind;
  bool files = false;  // Returning: the files right the restart carried over
  std::shared_ptr<const Prompt> prompt;
};

// The path of launch addresses (App::launchURL), before the code.
inline constexpr const char* launchPath = "/abrir/";

class App {
 public:
  App(std::string dir, TimerLoop& timers);

  // Set at start-up, before any worker exists; read freely afterwards.
  const std::string& dir() const { return dir_; }
  TimerLoop& timers() { return timers_; }
  // The relays the signalling server offers now (locked on its own).
  TurnRelays& turnRelays() { return turn_; }
  // What happened with the other sides, kept in the data folder (locked on its own).
  History& history() { return history_; }
  TimePoint now() const { return timers_.now(); }
  void setServing(int port, std::string token);
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string uiURL() const;
  // A one-time address, launchPath + code, that opens the interface (launch.cpp): valid for one
  // request within 20 s, so that the token never stands on a command line.
  std::string launchURL();
  // True once for a code launchURL gave within its 20 s.
  bool redeemLaunch(const std::string& code);
  void setHosted(HostedSessions& hosted) { hosted_ = &hosted; }

  // Configuration (config_store.cpp). loadConfig runs before any worker exists.
  void loadConfig();
  Config config() const;
  // Applies `change` under the lock, then saves config.json.
  void changeConfig(const std::function<void(Config&)>& change);

  // State to the pages (state.cpp). None of them may be called with the lock held.
  // Messages keep the key order they were built with (ordered_json).
  nlohmann::ordered_json state();
  void broadcast(const nlohmann::ordered_json& msg);
  void broadcastState();
  // Queues the current state as the page's first message, then every broadcast one.
  void subscribe(const std::shared_ptr<Subscriber>& sub);
  void unsubscribe(const std::shared_ptr<Subscriber>& sub);

  // A warning the person at this computer must see ("alert" in the state), until the next access
  // request is asked; empty clears it. Broadcast by the caller.
  void setAlert(std::string text);

  // Presence: the signalling server's connection, and which remembered devices are online.
  void setOnline(bool on);
  void markDeviceOnline(const std::string& id);
  void setDevicesOnline(std::map<std::string, bool> marks);

  // Access requests and grants (access.cpp): the decisions; consent sends the messages.
  // `commit`: the request's commitment to the technician's certificate, or empty.
  Admission admit(const std::string& from, const std::string& name, const std::string& commit = {});
  // After an elevated restart: `peer` is let back in once, without asking, for 120 s.
  void expectReturn(const std::string& peer, bool files);
  bool hasPrompt() const;
  void markPromptSeen(const std::string& reqId);
  // True while `reqId` is the open prompt and no page has shown it.
  bool promptUnseen(const std::string& reqId) const;
  // Closes the prompt `reqId` if it is still the open one; then `allow` grants its technician
  // for 120 s. Returns that technician, or nothing when the prompt was no longer open.
  std::optional<std::string> closePrompt(const std::string& reqId, bool allow, bool files,
                                         bool admin);
  // The technician `from` withdrew its request: its prompt, if still open, closes and `alert`
  // says why. Returns whether it was open.
  bool withdrawPrompt(const std::string& from, std::string alert);
  // One accepted request allows one offer: the grant goes, and is returned if still valid.
  std::optional<Grant> takeGrant(const std::string& peer);

  // Upkeep (housekeeping.cpp), once a second on the timer loop: expired grants, the pages'
  // presence, the end when the window closed in foreground mode, and, in the support edition
  // with a page open, `refreshPresence` of the remembered devices every five seconds.
  void startHousekeeping(std::function<void(std::vector<std::string>)> refreshPresence);

  // Pulled files being saved, by the viewer's file id. The App only keeps them: the request that
  // holds a file's batch writes it, and the viewer sends one batch of a file at a time.
  std::optional<SavingFile> savingFile(const std::string& id) const;
  void startSaving(const std::string& id, SavingFile file);
  void stopSaving(const std::string& id);
  // Closes and deletes every file still being saved (the pages that sent them are gone).
  void dropUnfinishedSaves();

  // Ends the program: sessions closed with their "bye", runtime.json removed (quit.cpp).
  [[noreturn]] void quit();

  // Desktop integration (desktop.cpp).
  void openUI();

 private:
  void saveCfg();  // with mu_ held, or before any worker exists
  void housekeeping(long tick, const std::function<void(std::vector<std::string>)>& refresh);

  const std::string dir_;
  TimerLoop& timers_;
  TurnRelays turn_;
  History history_;
  HostedSessions* hosted_ = nullptr;
  int port_ = 0;
  std::string token_;

  // Held from taking a state snapshot until it is queued, so that pages receive snapshots in the
  // order they were taken: two changes broadcast from two threads never leave a page on the older.
  std::mutex snapshotMu_;
  mutable std::mutex mu_;
  Config cfg_;
  bool online_ = false;
  std::shared_ptr<Prompt> prompt_;
  std::string alert_;
  bool promptSeen_ = false;
  std::map<std::string, Grant> grants_;
  std::set<std::shared_ptr<Subscriber>> subs_;
  std::map<std::string, bool> devOn_;
  bool hadUI_ = false;
  TimePoint lastUI_;
  std::string returning_;  // the elevated restart's technician, until returnUntil_
  bool returningFiles_ = false;
  TimePoint returnUntil_;
  std::map<std::string, SavingFile> saving_;
  std::map<std::string, TimePoint> launches_;  // launch codes until they expire
};

// Installation upkeep and keyboard capture, filled by the desktop-integration code.
void maintainInstall(App& app);
void setKeyCapture(bool on);
// Owns the main thread until the user chooses to leave.
void runTray(App& app);
