#include "core/timer_loop.hpp"

#include "manual_clock.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

using namespace std::chrono_literals;

TEST(TimerLoop, RunsTimersInOrderOfDueTimeWhenTheClockGetsThere) {
  ManualClock clock;
  TimerLoop loop(clock.now());
  std::vector<std::string> ran;
  loop.after(61s, [&] { ran.push_back("61s"); });
  loop.after(6s, [&] { ran.push_back("6s"); });
  Timer cancelled = loop.after(5s, [&] { ran.push_back("cancelled"); });
  loop.every(2s, [&] { ran.push_back("tick"); });
  // One armed by a running timer that is already due runs in the same pass.
  loop.after(1s, [&] { loop.after(0s, [&] { ran.push_back("chained"); }); });
  cancelled.cancel();

  struct Step {
    std::chrono::seconds advance;
    std::vector<std::string> ran;
  };
  std::vector<std::string> missedTicks(26, "tick");  // 8 s to 58 s
  const Step steps[] = {
      {0s, {}},
      {1s, {"chained"}},
      {1s, {"tick"}},
      {3s, {"tick"}},        // 5 s: the cancelled timer stays silent
      {1s, {"6s", "tick"}},  // 6 s, both due: the one armed first runs first
      {53s, missedTicks},    // a late pass runs each missed tick once, at its own time
      {2s, {"tick", "61s"}},
  };
  for (const auto& step : steps) {
    clock.t += step.advance;
    ran.clear();
    loop.runDue();
    EXPECT_EQ(ran, step.ran)
        << "at "
        << std::chrono::duration_cast<std::chrono::seconds>(clock.t - TimePoint{} - 1h).count()
        << " s";
  }
}

TEST(TimerLoop, ItsOwnThreadRunsTimersOnTheRealClock) {
  TimerLoop loop;
  loop.start();
  std::vector<std::string> ran;  // written on the loop's thread only
  std::promise<void> done;
  // Armed while the loop waits for the later one: the earlier must still come first.
  loop.after(200ms, [&] {
    ran.push_back("late");
    done.set_value();
  });
  loop.after(1ms, [&] { ran.push_back("early"); });
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(ran, (std::vector<std::string>{"early", "late"}));
}
