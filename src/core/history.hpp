#pragma once
// What happened between this computer and the other side, kept across runs in the data folder:
// sessions, files, elevation, input blocks, recordings. Each event is one line added to the file
// (history_file.hpp), so a killed process loses at most the line it was writing; the file is
// rewritten with its newer half once it passes its bound. Locked on its own, never under the App's
// lock, so that a slow disk holds up no state change.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The kinds of event, as the file and the page name them.
namespace historykind {
inline constexpr const char* sessionStart = "sessionStart";  // "files", "admin": what was granted
inline constexpr const char* sessionEnd = "sessionEnd";
inline constexpr const char* fileReceived = "fileReceived";  // "file", "size", "ok"
inline constexpr const char* fileSent = "fileSent";
inline constexpr const char* filePulled = "filePulled";
inline constexpr const char* elevation = "elevation";  // "ok" where the outcome is known
inline constexpr const char* inputBlocked = "inputBlocked";
inline constexpr const char* inputReleased = "inputReleased";
inline constexpr const char* recordingStarted = "recordingStarted";
inline constexpr const char* recordingStopped = "recordingStopped";
}  // namespace historykind

// Where the file passes its bound, and how much of it a rewrite keeps.
inline constexpr std::uint64_t historyBound = 1 << 20;

class History {
 public:
  // The file "historico-<edition>.jsonl" in `dir`, so that both editions sharing one data folder
  // keep apart what each did.
  explicit History(const std::string& dir);

  // Adds one event: the time now (Unix seconds), the other side's identity and name, the kind,
  // then `fields` in their order. A failed write is logged and otherwise ignored.
  void add(const std::string& peer, const std::string& name, const char* kind,
           const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());

  // Every event kept, oldest first; `added`, when given, how many of them this process added
  // (read together, so that a page can tell which of the events it heard of the list holds).
  std::vector<nlohmann::ordered_json> events(std::uint64_t* added = nullptr) const;

  // Called after each event written, outside the lock, with the event and its number among those
  // this process added (from 1): the pages hear of it. Set once, before any add.
  void onAdded(std::function<void(const nlohmann::ordered_json&, std::uint64_t)> f) {
    onAdded_ = std::move(f);
  }

  const std::string& path() const { return path_; }

 private:
  void shrink();  // with mu_ held

  const std::string path_;
  mutable std::mutex mu_;
  bool checked_ = false;  // whether the file's end was looked at for a torn line
  std::uint64_t added_ = 0;
  std::function<void(const nlohmann::ordered_json&, std::uint64_t)> onAdded_;
};
