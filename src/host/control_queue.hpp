#pragma once
// The session's control dispatcher. The stack delivers every channel's messages on one thread that
// must never wait, while some control messages do wait (a block for the input worker, a paste for
// the clipboard). So messages are handed over here and handled one at a time, in arrival order, on
// a thread of the session's own; input order on this computer stays the viewer's order.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ControlQueue {
 public:
  using Handler = std::function<void(const std::string& message)>;

  // Past `byteLimit` bytes waiting, a viewer is sending faster than this computer can act, and
  // only ending the session keeps memory bounded without losing an input silently.
  static constexpr std::size_t defaultByteLimit = 8 * 1048576;

  explicit ControlQueue(std::string threadName, std::size_t byteLimit = defaultByteLimit);
  ~ControlQueue();  // stop()
  ControlQueue(const ControlQueue&) = delete;
  ControlQueue& operator=(const ControlQueue&) = delete;

  // Set once, before the first push. It must not own the object that owns this queue.
  void setHandler(Handler handler);

  // Queues one message without waiting; the thread starts with the first one. Ignored once
  // stopped. False when this message would take the bytes waiting past the limit: the queue
  // then stops, dropping what waits, and the caller ends the session.
  [[nodiscard]] bool push(std::string message);

  // Drops what still waits; the thread ends after the message it may be handling. Any thread,
  // the queue's own included.
  void stop();

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::string> items;
    std::size_t bytes = 0;  // of the messages in items
    Handler handler;
    bool running = false;
    bool stopped = false;
  };
  static void run(const std::shared_ptr<State>& st);

  std::string name_;
  const std::size_t byteLimit_;
  std::shared_ptr<State> st_ = std::make_shared<State>();
};
