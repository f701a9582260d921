#include "rtc/pion/signaling_thread.hpp"

#include <future>

namespace rtc::detail {

SignalingThread& SignalingThread::instance() {
  // Never destroyed: callbacks may still be queued while the process ends.
  static SignalingThread* thread = new SignalingThread;
  return *thread;
}

SignalingThread::SignalingThread() {
  std::thread worker([this] { loop(); });
  id_ = worker.get_id();
  worker.detach();
}

void SignalingThread::post(std::function<void()> task) {
  std::lock_guard lock(mu_);
  tasks_.push_back(std::move(task));
  queued_.notify_one();
}

void SignalingThread::run(const std::function<void()>& task) {
  std::promise<void> done;
  post([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

void SignalingThread::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mu_);
      queued_.wait(lock, [&] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace rtc::detail
