#pragma once
// Timers on one thread: every one-shot rule of the program (the prompt's 6 s and 60 s, a session's
// 40 s to connect and 12 s to come back, the setup screen's 8 s) and the once-a-second upkeep.
// A timer can be cancelled, and a test drives the loop on its own clock with runDue() instead of
// waiting for real time to pass.
//
// A timer's function runs on the loop's thread and must not wait: work that may take time (a
// dialog, closing a session) is started as a task from it.
#include "core/clock.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class TimerLoop;

// A handle on one timer. Dropping it leaves the timer armed; cancel() disarms it, from any thread,
// and once it returns the function will not start (it may be running on the loop at that moment).
class Timer {
 public:
  Timer() = default;
  void cancel();

 private:
  friend class TimerLoop;
  explicit Timer(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

class TimerLoop {
 public:
  explicit TimerLoop(Now now = systemNow());
  ~TimerLoop();
  TimerLoop(const TimerLoop&) = delete;
  TimerLoop& operator=(const TimerLoop&) = delete;

  TimePoint now() const { return now_(); }

  // Runs `fn` once `delay` has passed.
  Timer after(Clock::duration delay, std::function<void()> fn);
  // Runs `fn` every `period`, the first time one period from now. A late run does not shift the
  // ones after it.
  Timer every(Clock::duration period, std::function<void()> fn);

  // Starts the loop's own thread, which runs timers as the clock reaches them. For the real clock.
  void start();
  // Runs, on the calling thread, every timer due by now(), in order of due time, including those
  // that the functions run here arm and that are due already. For tests on a clock of their own.
  void runDue();

 private:
  struct Entry {
    std::function<void()> fn;
    Clock::duration period{};  // zero: once
    std::shared_ptr<std::atomic<bool>> cancelled;
  };
  Timer add(TimePoint due, Clock::duration period, std::function<void()> fn);
  // Takes the first timer due by `now` off the queue, re-arming it if it repeats.
  bool takeDue(TimePoint now, Entry& out);
  void run();

  const Now now_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::multimap<TimePoint, Entry> queue_;
  bool stopping_ = false;
  std::thread thread_;
};
