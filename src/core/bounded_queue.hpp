#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

// A first-in-first-out queue with a fixed room. Producers that must never wait use tryPush, which
// drops the entry when the queue is full; push waits for room (block and unblock actions).
template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t room) : room_(room) {}

  bool tryPush(T v) {
    {
      std::lock_guard lock(mu_);
      if (items_.size() >= room_) return false;
      items_.push_back(std::move(v));
    }
    cv_.notify_one();
    return true;
  }

  void push(T v) {
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return items_.size() < room_; });
      items_.push_back(std::move(v));
    }
    cv_.notify_all();
  }

  T pop() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !items_.empty(); });
    return take(lock);
  }

  std::optional<T> tryPop() {
    std::unique_lock lock(mu_);
    if (items_.empty()) return std::nullopt;
    return take(lock);
  }

  std::size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  T take(std::unique_lock<std::mutex>& lock) {
    T v = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    cv_.notify_all();  // a waiting push may now have room
    return v;
  }

  std::size_t room_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
};
