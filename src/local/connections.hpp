#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <utility>

// The open connections of the local server, counted against its cap. The list of connections
// waiting for a request is touched only on the server's event loop; the count may drop from a
// handler's task, so it is atomic.
class Connections {
 public:
  // One connection's place under the cap, given back when it is destroyed or released.
  class Slot {
   public:
    Slot() = default;
    explicit Slot(Connections& c) : c_(&c) { c.open_.fetch_add(1); }
    Slot(Slot&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
    Slot& operator=(Slot&& o) noexcept {
      if (this != &o) {
        release();
        c_ = std::exchange(o.c_, nullptr);
      }
      return *this;
    }
    ~Slot() { release(); }
    void release() {
      if (c_) c_->open_.fetch_sub(1);
      c_ = nullptr;
    }

   private:
    Connections* c_ = nullptr;
  };

  using Waiting = std::list<std::function<void()>>;  // how to close each, oldest first

  std::size_t open() const { return open_.load(); }

  // A connection starts or stops waiting for its next request; `close` ends it.
  Waiting::iterator wait(std::function<void()> close) {
    return waiting_.insert(waiting_.end(), std::move(close));
  }
  void stopWaiting(Waiting::iterator it) { waiting_.erase(it); }

  // Closes the connection that has waited longest for a request, to make room for a new one;
  // false when every connection is busy or streaming.
  bool closeOldestWaiting() {
    if (waiting_.empty()) return false;
    auto close = std::move(waiting_.front());
    waiting_.pop_front();
    close();
    return true;
  }

 private:
  std::atomic<std::size_t> open_{0};
  Waiting waiting_;
};
