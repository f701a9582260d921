/*
 * Wakes held polls through one-shot waits, on an arrival or when a newer poll replaces them. The
 * registry keeps weak pointers, so a wait lives only while others hold it. Both add and notify
 * collect strong pointers under the registry lock and wake after releasing it, so callbacks may
 * re-enter.
 */
#include "poll_waits.hpp"

#include <algorithm>

namespace signalserver {

void PollWait::wake(bool superseded) {
  std::function<void()> f;
  {
    std::lock_guard lock(mu_);
    // The first wake settles superseded_: an arrival followed by a newer poll leaves it false.
    if (woken_) return;
    woken_ = true;
    superseded_ = superseded;
    // Moved out to run unlocked, since f may call superseded(), which takes this same mutex.
    f = std::move(f_);
  }
  if (f) f();
}

bool PollWait::woken() const {
  std::lock_guard lock(mu_);
  return woken_;
}

bool PollWait::superseded() const {
  std::lock_guard lock(mu_);
  return superseded_;
}

void PollWait::onWake(std::function<void()> f) {
  {
    std::lock_guard lock(mu_);
    // Tested under wake()'s lock, so no wake-up slips in before f is stored.
    if (!woken_) {
      f_ = std::move(f);
      return;
    }
  }
  f();
}

std::shared_ptr<PollWait> PollWaits::add(const std::string& id) {
  auto w = std::make_shared<PollWait>();
  std::vector<std::shared_ptr<PollWait>> older;
  {
    std::lock_guard lock(mu_);
    auto& list = waits_[id];
    for (auto& p : list)
      if (auto o = p.lock()) older.push_back(std::move(o));
    list.assign(1, w);
  }
  for (auto& o : older) o->wake(true);
  return w;
}

void PollWaits::notify(const std::string& id) {
  std::vector<std::shared_ptr<PollWait>> due;
  {
    std::lock_guard lock(mu_);
    const auto take = [&due](std::vector<std::weak_ptr<PollWait>>& list) {
      for (auto& p : list)
        if (auto w = p.lock()) due.push_back(std::move(w));
    };
    if (id.empty()) {
      for (auto& [_, list] : waits_) take(list);
      waits_.clear();
    } else if (auto it = waits_.find(id); it != waits_.end()) {
      take(it->second);
      // A woken wait is spent; the next held poll registers afresh.
      waits_.erase(it);
    }
  }
  // Outside the lock: waking posts to the held connections.
  for (auto& w : due) w->wake();
}

void PollWaits::sweep() {
  std::lock_guard lock(mu_);
  for (auto it = waits_.begin(); it != waits_.end();) {
    std::erase_if(it->second, [](const std::weak_ptr<PollWait>& p) { return p.expired(); });
    it = it->second.empty() ? waits_.erase(it) : std::next(it);
  }
}

// Includes ended waits until sweep() drops them.
std::size_t PollWaits::size() const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const auto& [_, list] : waits_) n += list.size();
  return n;
}

}  // namespace signalserver
