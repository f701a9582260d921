// One direction of the emulated link, on a clock the test moves.
#include "link_queue.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

struct Arrivals {
  std::vector<std::pair<std::int64_t, std::string>> seen;
  // Moves the clock to every arrival up to `until` and notes what arrives when.
  void run(LinkQueue& q, std::int64_t until) {
    for (std::int64_t at = q.nextArrival(); at >= 0 && at <= until; at = q.nextArrival())
      q.arrive(at, [&](const std::string& p) { seen.emplace_back(at, p); });
  }
};

std::function<double()> script(std::deque<double> values) {
  return [values]() mutable {
    if (values.empty()) return 0.99;
    const double v = values.front();
    values.pop_front();
    return v;
  };
}

TEST(LinkQueue, PacketsLeaveOneAfterAnotherAtTheRateAndArriveADelayLater) {
  // 1 Mbit/s: 1 000 bytes take 8 ms; 20 ms one way.
  LinkQueue q({1e6, 20000, 0, 0}, script({}));
  for (const char* p : {"a", "b", "c"}) ASSERT_TRUE(q.offer(std::string(999, *p) + p, 0));
  Arrivals a;
  a.run(q, 1'000'000);
  ASSERT_EQ(a.seen.size(), 3u);
  EXPECT_EQ(a.seen[0].first, 28000);
  EXPECT_EQ(a.seen[1].first, 36000);
  EXPECT_EQ(a.seen[2].first, 44000);
  EXPECT_EQ(a.seen[2].second.back(), 'c');

  // An idle link sends at once: only the delay is left.
  LinkQueue fast({0, 5000, 0, 0}, script({}));
  fast.offer("x", 100);
  EXPECT_EQ(fast.nextArrival(), 5100);
}

TEST(LinkQueue, AFullRouterDropsAtItsTailAndMakesRoomAsItSends) {
  LinkQueue q({1e6, 0, 0, 2500}, script({}));
  EXPECT_TRUE(q.offer(std::string(1000, 'a'), 0));
  EXPECT_TRUE(q.offer(std::string(1000, 'b'), 0));
  EXPECT_FALSE(q.offer(std::string(1000, 'c'), 0));
  EXPECT_EQ(q.dropped, 1u);
  // The first has left by 8 ms: room for one more.
  EXPECT_TRUE(q.offer(std::string(1000, 'd'), 8000));
  Arrivals a;
  a.run(q, 1'000'000);
  ASSERT_EQ(a.seen.size(), 3u);
  EXPECT_EQ(a.seen[2].first, 24000);
}

TEST(LinkQueue, ALostPacketTakesItsTimeOnTheLinkAndNeverArrives) {
  LinkQueue q({1e6, 0, 0.01, 0}, script({0.5, 0.005, 0.5}));
  for (const char* p : {"a", "b", "c"}) q.offer(std::string(999, *p) + p, 0);
  Arrivals a;
  a.run(q, 1'000'000);
  ASSERT_EQ(a.seen.size(), 2u);
  EXPECT_EQ(a.seen[0].second.back(), 'a');
  EXPECT_EQ(a.seen[1].second.back(), 'c');
  EXPECT_EQ(a.seen[1].first, 24000);
  EXPECT_EQ(q.lost, 1u);
}

}  // namespace
