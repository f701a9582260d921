#pragma once
#include <functional>
#include <string>
#include <vector>

#include "clock.hpp"
#include "result.hpp"

namespace signalserver {

// One message waiting for its recipient, stamped by the server with the sender's identity and
// registered name.
struct Message {
  std::string from;
  std::string name;
  std::string msg;
};

enum class PushOutcome { queued, offline, full };

// A poll's claim on its caller's messages. A client polls one poll at a time, so a held poll still
// open after a newer one began, at this node or at another, is one its client left (a changed
// network, a restarted program) and whatever it takes is lost. Each held poll therefore claims
// its caller as it begins, with a token of its own, and its later looks take messages only while
// the claim is still its own; a poll answered at once drops any claim. What a stale poll leaves
// waits for the live one.
struct PollClaim {
  enum class Step { answeredAtOnce, begins, holds };
  Step step = Step::answeredAtOnce;
  std::string token;
};

// Presence and the per-recipient message queues. Kept in memory by the embedded server
// (MemoryRelay); PgRelay shares them between several server processes through PostgreSQL.
class Relay {
 public:
  virtual ~Relay() = default;

  // Marks id as online and hands over every message waiting for it, oldest first, unless `claim`
  // holds a claim that is no longer the caller's latest; each message is handed over once.
  virtual Result<std::vector<Message>> poll(const std::string& id, const PollClaim& claim,
                                            TimePoint now) = 0;
  // Queues the message unless the recipient is offline or its queue is at a limit.
  virtual Result<PushOutcome> push(const std::string& to, Message m, TimePoint now) = 0;
  // For each identity, whether it polled within the online window.
  virtual Result<std::vector<bool>> online(const std::vector<std::string>& ids, TimePoint now) = 0;
  // Drops what has expired; called now and then so that idle entries do not pile up.
  virtual void sweep(TimePoint now) = 0;
  // Called about once a second: a relay that batches its writes sends them now.
  virtual void flush(TimePoint) {}

  // Marks id as online without handing anything over: a poll the server holds open keeps its
  // caller present this way.
  virtual void touch(const std::string& id, TimePoint now) = 0;
  // From now on `arrived(id)` is called, on any thread, once a message for id is queued: through
  // this process, or through any process sharing the store. `arrived("")` means that arrivals may
  // have gone unreported (a shared store's notifications were away) and every waiter should look.
  // Set before the relay is shared between threads; an empty function stops the calls (once no
  // request thread runs), for whoever set it to go away.
  virtual void onArrival(std::function<void(const std::string& id)> arrived) = 0;
  // Whether arrivals are being reported now; polls are held open only while they are.
  virtual bool reportsArrivals() const { return true; }
};

}  // namespace signalserver
