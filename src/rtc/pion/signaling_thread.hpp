#pragma once

// Internal to the Pion adapter: the thread every callback of every connection runs on, one at a
// time (data_channel.hpp's "signalling thread"). Pion reports on Go threads, several at once; its
// events are copied and queued here in the order they came.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rtc::detail {

class SignalingThread {
 public:
  // The process's one thread, started on first use and kept until the process ends.
  static SignalingThread& instance();

  bool isCurrent() const { return std::this_thread::get_id() == id_; }
  // Queues `task` behind every task queued before it.
  void post(std::function<void()> task);
  // Runs `task` there and waits for it, so whatever callback was running has returned first. Never
  // from the thread itself.
  void run(const std::function<void()>& task);

 private:
  SignalingThread();
  void loop();

  std::mutex mu_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> tasks_;
  std::thread::id id_;
};

}  // namespace rtc::detail
