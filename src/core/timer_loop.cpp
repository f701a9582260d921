#include "core/timer_loop.hpp"

#include "core/log.hpp"
#include "platform/platform.hpp"

#include <exception>

void Timer::cancel() {
  if (cancelled_) cancelled_->store(true);
}

TimerLoop::TimerLoop(Now now) : now_(std::move(now)) {}

TimerLoop::~TimerLoop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Timer TimerLoop::after(Clock::duration delay, std::function<void()> fn) {
  return add(now() + delay, Clock::duration::zero(), std::move(fn));
}

Timer TimerLoop::every(Clock::duration period, std::function<void()> fn) {
  return add(now() + period, period, std::move(fn));
}

Timer TimerLoop::add(TimePoint due, Clock::duration period, std::function<void()> fn) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(mu_);
    queue_.emplace(due, Entry{std::move(fn), period, cancelled});
  }
  changed_.notify_all();
  return Timer(cancelled);
}

bool TimerLoop::takeDue(TimePoint now, Entry& out) {
  std::lock_guard lock(mu_);
  while (!queue_.empty() && queue_.begin()->first <= now) {
    auto node = queue_.extract(queue_.begin());
    if (node.mapped().cancelled->load()) continue;
    out = node.mapped();
    if (out.period > Clock::duration::zero()) {
      node.key() += out.period;
      queue_.insert(std::move(node));
    }
    return true;
  }
  return false;
}

void TimerLoop::runDue() {
  Entry e;
  while (takeDue(now(), e)) {
    if (e.cancelled->load()) continue;
    // A timer that throws must not end every other one.
    try {
      e.fn();
    } catch (const std::exception& ex) {
      logLine("temporizador:", ex.what());
    }
  }
}

void TimerLoop::start() {
  thread_ = std::thread([this] {
    platform::nameThisThread("temporizadores");
    run();
  });
}

void TimerLoop::run() {
  for (;;) {
    runDue();
    std::unique_lock lock(mu_);
    if (stopping_) return;
    if (queue_.empty()) {
      changed_.wait(lock);
    } else {
      // Waits in real time for the distance on the loop's clock; a new, earlier timer wakes it.
      changed_.wait_for(lock, queue_.begin()->first - now());
    }
  }
}
