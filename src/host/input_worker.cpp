#include "host/input_worker.hpp"

#include "platform/platform.hpp"

InputWorker::InputWorker(std::size_t room) : queue_(room), thread_([this] { run(); }) {}

InputWorker::~InputWorker() {
  queue_.push(Action{});  // the empty action tells the thread to end
  thread_.join();
}

bool InputWorker::post(Action a) {
  if (!a) return true;  // nothing to do; an empty action is reserved for stopping
  return queue_.tryPush(std::move(a));
}

void InputWorker::run() {
  platform::nameThisThread("input");
  for (;;) {
    Action a = queue_.pop();
    if (!a) return;
    try {
      a();
    } catch (...) {
      // An input action that fails loses that one event, never the worker.
    }
  }
}

InputWorker& inputWorker() {
  static auto* worker = new InputWorker(InputWorker::defaultRoom);
  return *worker;
}
