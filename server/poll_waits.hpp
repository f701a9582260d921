#pragma once
// Polls the server holds open until a message arrives for their caller. A held poll registers a
// PollWait before it looks for messages, so a message queued between its look and its wait still
// wakes it; whoever queues a message for an identity notifies the waits registered for it.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace signalserver {

class PollWait {
 public:
  // From any thread; wakes once. `superseded`: a newer poll of the same caller took its place,
  // and this one must end without taking anything (it may be a connection the client left).
  void wake(bool superseded = false);
  bool woken() const;
  bool superseded() const;
  // `f` runs once when woken (at once, here, if it already was), on the waking thread.
  void onWake(std::function<void()> f);

 private:
  mutable std::mutex mu_;
  bool woken_ = false;
  bool superseded_ = false;
  std::function<void()> f_;
};

class PollWaits {
 public:
  // A new wait for `id`; the waits already there for it are woken as superseded: a client polls
  // one poll at a time, so an older one still held is one it gave up on (a restarted program, a
  // changed network), and must not take the messages the new one is waiting for.
  std::shared_ptr<PollWait> add(const std::string& id);
  // Wakes every wait registered for `id`; an empty id wakes them all (after a gap in which
  // arrivals may have gone unreported).
  void notify(const std::string& id);
  // Forgets the identities whose waits have all ended.
  void sweep();
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::vector<std::weak_ptr<PollWait>>> waits_;
};

}  // namespace signalserver
