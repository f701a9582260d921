#include "rate_limiter.hpp"

#include <algorithm>

namespace signalserver {

double RateLimiter::refilled(const Bucket& b, TimePoint now) const {
  double minutes = std::chrono::duration<double, std::ratio<60>>(now - b.at).count();
  return std::min<double>(perMinute_, b.tokens + minutes * perMinute_);
}

bool RateLimiter::allow(const std::string& address, TimePoint now) {
  if (perMinute_ == 0) return true;
  std::lock_guard lock(mu_);
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{static_cast<double>(perMinute_), now});
  Bucket& b = it->second;
  if (!fresh) b = Bucket{refilled(b, now), now};
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void RateLimiter::sweep(TimePoint now) {
  std::lock_guard lock(mu_);
  std::erase_if(buckets_, [&](const auto& kv) { return refilled(kv.second, now) >= perMinute_; });
}

}  // namespace signalserver
