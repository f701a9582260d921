#include "memory_relay.hpp"

#include <functional>

#include "limits.hpp"

namespace signalserver {

bool MemoryRelay::Box::isOnline(TimePoint now) const {
  return polled && now - lastPoll <= onlineWindow;
}

void MemoryRelay::Box::dropFront() {
  const Queued& q = queue.front();
  bytes -= q.bytes;
  if (auto share = bySender.find(q.m.from); share != bySender.end()) {
    share->second.bytes -= q.bytes;
    if (--share->second.count == 0) bySender.erase(share);
  }
  queue.pop_front();
}

void MemoryRelay::Box::dropExpired(TimePoint now) {
  while (!queue.empty() && queue.front().expires <= now) dropFront();
}

MemoryRelay::Shard& MemoryRelay::shardOf(const std::string& id) {
  return shards_[std::hash<std::string>{}(id) % shards_.size()];
}

Result<std::vector<Message>> MemoryRelay::poll(const std::string& id, const PollClaim& claim,
                                               TimePoint now) {
  std::vector<Message> out;
  Shard& s = shardOf(id);
  std::lock_guard lock(s.mu);
  Box& box = s.boxes[id];
  box.lastPoll = now;
  box.polled = true;
  switch (claim.step) {
    case PollClaim::Step::answeredAtOnce:
      box.claim.clear();
      break;
    case PollClaim::Step::begins:
      box.claim = claim.token;
      break;
    case PollClaim::Step::holds:
      if (box.claim != claim.token) return out;
      break;
  }
  box.dropExpired(now);
  out.reserve(box.queue.size());
  for (Queued& q : box.queue) out.push_back(std::move(q.m));
  box.queue.clear();
  box.bytes = 0;
  box.bySender.clear();
  return out;
}

void MemoryRelay::touch(const std::string& id, TimePoint now) {
  Shard& s = shardOf(id);
  std::lock_guard lock(s.mu);
  Box& box = s.boxes[id];
  box.lastPoll = now;
  box.polled = true;
}

Result<PushOutcome> MemoryRelay::push(const std::string& to, Message m, TimePoint now) {
  const PushOutcome outcome = queue(to, std::move(m), now);
  if (outcome == PushOutcome::queued && arrived_) arrived_(to);
  return outcome;
}

PushOutcome MemoryRelay::queue(const std::string& to, Message m, TimePoint now) {
  // The sender's name counts too: it is stored with every message just like the text.
  std::size_t bytes = m.msg.size() + m.name.size() + m.from.size();
  Shard& s = shardOf(to);
  std::lock_guard lock(s.mu);
  auto it = s.boxes.find(to);
  if (it == s.boxes.end() || !it->second.isOnline(now)) return PushOutcome::offline;
  Box& box = it->second;
  box.dropExpired(now);
  if (box.queue.size() >= maxQueuedMessages || box.bytes + bytes > maxQueuedBytes)
    return PushOutcome::full;
  Box::Share& share = box.bySender[m.from];
  if (share.count >= maxQueuedMessagesPerSender || share.bytes + bytes > maxQueuedBytesPerSender) {
    if (share.count == 0) box.bySender.erase(m.from);
    return PushOutcome::full;
  }
  ++share.count;
  share.bytes += bytes;
  box.queue.push_back(Queued{std::move(m), now + messageLifetime, bytes});
  box.bytes += bytes;
  return PushOutcome::queued;
}

Result<std::vector<bool>> MemoryRelay::online(const std::vector<std::string>& ids, TimePoint now) {
  std::vector<bool> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    Shard& s = shardOf(id);
    std::lock_guard lock(s.mu);
    auto it = s.boxes.find(id);
    out.push_back(it != s.boxes.end() && it->second.isOnline(now));
  }
  return out;
}

void MemoryRelay::sweep(TimePoint now) {
  for (Shard& s : shards_) {
    std::lock_guard lock(s.mu);
    for (auto it = s.boxes.begin(); it != s.boxes.end();) {
      it->second.dropExpired(now);
      if (it->second.queue.empty() && !it->second.isOnline(now))
        it = s.boxes.erase(it);
      else
        ++it;
    }
  }
}

}  // namespace signalserver
