// A still screen under Desktop Duplication: the capturer's changed and waitChanged over a fake
// duplication whose AcquireNextFrame answers from a script, on a clock that each wait moves on.
#include "platform/windows/change_wait.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using platform::win::ChangeWait;
using platform::win::Seen;
using std::chrono::milliseconds;

struct FakeDuplication {
  ChangeWait::Clock::time_point now{};
  std::deque<Seen> script;        // answers in order; nothing once it runs out
  std::vector<long long> waits;   // the time each AcquireNextFrame was given, in ms
  bool layoutMoved = false;
  int layoutLooks = 0;
  std::function<void()> during;   // runs inside a wait, as another thread would

  ChangeWait wait() {
    return ChangeWait(
        [this](milliseconds w) {
          waits.push_back(w.count());
          if (during) during();
          now += w;  // AcquireNextFrame blocks for its time-out when nothing comes
          if (script.empty()) return Seen::nothing;
          const Seen s = script.front();
          script.pop_front();
          return s;
        },
        [this] {
          ++layoutLooks;
          return layoutMoved;
        },
        [this] { return now; });
  }
};

TEST(ChangeWait, AStillScreenIsNotChangedAndTheWaitBlocksInTheDuplicationUntilTheDeadline) {
  FakeDuplication d;
  auto w = d.wait();
  EXPECT_FALSE(w.changed());
  const auto deadline = d.now + milliseconds(2120);
  EXPECT_FALSE(w.waitChanged(deadline));
  EXPECT_GE(d.now, deadline);
  // Slices of at most 50 ms, so that a wake is seen soon; none longer than the time left.
  long long total = 0;
  for (long long ms : d.waits) {
    EXPECT_LE(ms, 50);
    total += ms;
  }
  EXPECT_GE(total, 2120);
  // The layout was compared about once a second, not at every slice.
  EXPECT_GE(d.layoutLooks, 3);
  EXPECT_LE(d.layoutLooks, 4);
}

TEST(ChangeWait, ANewImageOrAFailureEndsTheWaitAndStaysSeenUntilACaptureTakesIt) {
  for (const Seen arrives : {Seen::image, Seen::failed}) {
    FakeDuplication d;
    d.script = {Seen::nothing, Seen::nothing, arrives};
    auto w = d.wait();
    EXPECT_TRUE(w.waitChanged(ChangeWait::Clock::time_point::max()));
    EXPECT_EQ(d.waits.size(), 3u);
    EXPECT_TRUE(w.changed());  // the duplication says nothing more, the image is still untaken
    w.taken();
    EXPECT_FALSE(w.changed());
  }
}

TEST(ChangeWait, ALayoutChangeCountsAsAChange) {
  FakeDuplication d;
  auto w = d.wait();
  EXPECT_FALSE(w.changed());
  d.layoutMoved = true;
  EXPECT_FALSE(w.changed());  // compared once a second only
  EXPECT_TRUE(w.waitChanged(d.now + milliseconds(1500)));
  EXPECT_LE(d.now, ChangeWait::Clock::time_point{} + milliseconds(1050));
}

TEST(ChangeWait, AWakeEndsTheWaitWithinOneSlice) {
  FakeDuplication d;
  auto w = d.wait();
  w.wake();  // before the wait: it returns at once
  EXPECT_FALSE(w.waitChanged(ChangeWait::Clock::time_point::max()));
  d.waits.clear();
  d.during = [&] {
    if (d.waits.size() == 4) w.wake();
  };
  EXPECT_FALSE(w.waitChanged(ChangeWait::Clock::time_point::max()));
  // The slice under way when the wake came, then the answer's look that does not wait.
  EXPECT_EQ(d.waits.size(), 5u);
  EXPECT_EQ(d.waits.back(), 0);
}

}  // namespace
