#include "host/control_queue.hpp"

#include "core/task.hpp"

ControlQueue::ControlQueue(std::string threadName, std::size_t byteLimit)
    : name_(std::move(threadName)), byteLimit_(byteLimit) {}

ControlQueue::~ControlQueue() { stop(); }

void ControlQueue::setHandler(Handler handler) {
  std::lock_guard lock(st_->mu);
  st_->handler = std::move(handler);
}

bool ControlQueue::push(std::string message) {
  bool start = false;
  {
    std::lock_guard lock(st_->mu);
    if (st_->stopped) return true;
    if (st_->bytes + message.size() > byteLimit_) {
      st_->stopped = true;
      st_->items.clear();
      st_->bytes = 0;
      st_->cv.notify_one();
      return false;
    }
    st_->bytes += message.size();
    st_->items.push_back(std::move(message));
    start = !st_->running;
    st_->running = true;
  }
  if (start)
    startTask(name_, [st = st_] { run(st); });
  else
    st_->cv.notify_one();
  return true;
}

void ControlQueue::stop() {
  {
    std::lock_guard lock(st_->mu);
    st_->stopped = true;
    st_->items.clear();
    st_->bytes = 0;
  }
  st_->cv.notify_one();
}

void ControlQueue::run(const std::shared_ptr<State>& st) {
  for (;;) {
    std::string message;
    Handler handler;
    {
      std::unique_lock lock(st->mu);
      st->cv.wait(lock, [&] { return st->stopped || !st->items.empty(); });
      if (st->stopped) {
        st->handler = nullptr;
        return;
      }
      message = std::move(st->items.front());
      st->items.pop_front();
      st->bytes -= message.size();
      handler = st->handler;
    }
    if (handler) handler(message);
  }
}
