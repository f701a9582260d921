#include "host/link_pace.hpp"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr auto rateWindow = 2s;     // the rate is the highest sample of this long
constexpr auto roundTripAge = 10s;  // a shortest round trip older than this gives way
constexpr auto shortestSpan = 100ms;  // a rate sample spans at least this, or one round trip

}  // namespace

void LinkPace::sent(std::uint64_t bytes, Clock::time_point now) {
  sent_ += bytes;
  sends_.push_back({sent_, now});
}

void LinkPace::received(std::uint64_t total, Clock::time_point now) {
  if (total <= acked_) return;
  acked_ = std::min(total, sent_);

  // The round trip of the newest send the receipt covers: its bytes were the last to arrive.
  Clock::time_point covered{};
  while (!sends_.empty() && sends_.front().total <= acked_) {
    covered = sends_.front().at;
    sends_.pop_front();
  }
  if (covered != Clock::time_point{}) {
    const auto rtt = now - covered;
    if (minRtt_ == Clock::duration{} || rtt <= minRtt_ || now - minRttAt_ > roundTripAge) {
      minRtt_ = rtt;
      minRttAt_ = now;
    }
  }

  // The rate over the receipts of the last span: the base is the newest one at least a span old.
  const auto span = std::max<Clock::duration>(shortestSpan, minRtt_);
  acks_.push_back({acked_, now});
  while (acks_.size() > 2 && acks_[1].at <= now - span) acks_.pop_front();
  const Mark& base = acks_.front();
  if (now - base.at >= span) {
    const double seconds = std::chrono::duration<double>(now - base.at).count();
    rates_.push_back({static_cast<double>(acked_ - base.total) / seconds, now});
  }
  while (rates_.size() > 1 && rates_.front().at < now - rateWindow) rates_.pop_front();
  if (!rates_.empty())
    rate_ = std::max_element(rates_.begin(), rates_.end(), [](const Sample& a, const Sample& b) {
              return a.rate < b.rate;
            })->rate;
}

std::uint64_t LinkPace::allowed() const {
  if (rate_ <= 0) return initialAllowed;
  const double seconds = std::chrono::duration<double>(minRtt_ + margin).count();
  return std::max(floorAllowed, static_cast<std::uint64_t>(rate_ * seconds));
}
