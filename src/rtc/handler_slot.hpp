#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace rtc::detail {

// One user callback, replaceable from any thread while the stack's thread may be calling it. The
// caller takes a reference under the lock and calls outside it, so a handler may replace itself.
template <class Fn>
class HandlerSlot {
 public:
  void set(Fn fn) {
    auto next = fn ? std::make_shared<const Fn>(std::move(fn)) : nullptr;
    std::lock_guard lock(mu_);
    fn_ = std::move(next);
  }

  std::shared_ptr<const Fn> get() const {
    std::lock_guard lock(mu_);
    return fn_;
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<const Fn> fn_;
};

}  // namespace rtc::detail
