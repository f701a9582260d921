#pragma once
// The one thread that injects input on this computer. Everything that synthesises or blocks input
// goes through its queue, so input reaches the system in the order the viewer produced it and
// the control channel never waits for an injection.
#include "core/bounded_queue.hpp"

#include <cstddef>
#include <functional>
#include <future>
#include <thread>

class InputWorker {
 public:
  using Action = std::function<void()>;
  static constexpr std::size_t defaultRoom = 512;

  explicit InputWorker(std::size_t room = defaultRoom);
  // Runs what is queued, then stops. The program's own worker is never destroyed.
  ~InputWorker();
  InputWorker(const InputWorker&) = delete;
  InputWorker& operator=(const InputWorker&) = delete;

  // Queues an input action without waiting. A full queue drops it: false.
  bool post(Action a);

  // Waits for room, then for `f` to have run on the worker, and returns its result. For block and
  // unblock, which must not be lost and whose outcome the caller reports.
  template <typename F>
  auto call(F f) -> decltype(f()) {
    auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
    auto result = task->get_future();
    queue_.push([task] { (*task)(); });
    return result.get();
  }

  // Actions waiting to run.
  std::size_t queued() const { return queue_.size(); }

 private:
  void run();

  BoundedQueue<Action> queue_;
  std::thread thread_;
};

// The program's input worker with room for 512 actions, started by the first call (program
// initialisation makes that call before start-up proper).
InputWorker& inputWorker();
