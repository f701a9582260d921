#include "link_queue.hpp"

#include <algorithm>
#include <cmath>

std::size_t LinkQueue::queued(std::int64_t nowUs) const {
  std::size_t bytes = 0;
  // Sent in order: those still in the router are the last ones.
  for (auto it = flight_.rbegin(); it != flight_.rend() && it->sentUs > nowUs; ++it)
    bytes += it->bytes.size();
  return bytes;
}

bool LinkQueue::offer(std::string packet, std::int64_t nowUs) {
  if (p_.queueBytes && queued(nowUs) + packet.size() > p_.queueBytes) {
    ++dropped;
    return false;
  }
  const std::int64_t start = std::max(nowUs, busyUntilUs_);
  const auto sending =
      p_.bitsPerSecond > 0
          ? static_cast<std::int64_t>(std::ceil(packet.size() * 8e6 / p_.bitsPerSecond))
          : 0;
  busyUntilUs_ = start + sending;
  const bool gone = p_.loss > 0 && random_() < p_.loss;
  if (gone) ++lost;
  flight_.push_back({busyUntilUs_, busyUntilUs_ + p_.delayUs, gone, std::move(packet)});
  return true;
}

std::int64_t LinkQueue::nextArrival() const {
  return flight_.empty() ? -1 : flight_.front().arrivesUs;
}

void LinkQueue::arrive(std::int64_t nowUs, const std::function<void(const std::string&)>& deliver) {
  while (!flight_.empty() && flight_.front().arrivesUs <= nowUs) {
    if (!flight_.front().lost) deliver(flight_.front().bytes);
    flight_.pop_front();
  }
}
