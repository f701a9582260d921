#pragma once
// The session recordings under way, by the page's id for each. A page hands its recording over a
// piece at a time and says which piece is the last; a page that goes away without saying so (its
// window closed, its browser crashed) would leave its file open until the program quits, so a
// recording whose page sent nothing for idleLimit is closed as well. What was written stays: a
// WebM file cut between pieces plays up to its last one.
#include "core/clock.hpp"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class Recordings {
 public:
  // A live page sends a piece every second or two, a still screen included (ui/frame_pace.js
  // takes a frame every two seconds), timers throttled in a hidden page too.
  static constexpr Clock::duration idleLimit = std::chrono::seconds(30);

  explicit Recordings(Now now) : now_(std::move(now)) {}

  // The recording `id`, null when there is none (never begun, ended, or closed for silence); it
  // counts as heard from now. The file stays open while the caller holds it.
  std::shared_ptr<std::FILE> find(const std::string& id);
  void add(const std::string& id, std::shared_ptr<std::FILE> file);
  void end(const std::string& id);
  // Ends every recording not heard from for idleLimit.
  void closeIdle();

 private:
  struct Open {
    std::shared_ptr<std::FILE> file;
    TimePoint heard;
  };
  const Now now_;
  std::mutex mu_;
  std::map<std::string, Open> open_;
};
