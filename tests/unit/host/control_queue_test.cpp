// The session's control dispatcher: messages handled one at a time in order, and a viewer that
// sends faster than they are handled stopped at a bound instead of growing memory without end.
#include "host/control_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

TEST(ControlQueue, PastItsByteBoundItRefusesAndDropsWhatWaits) {
  ControlQueue queue("controle teste", 10);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> first, finished;
  std::mutex mu;
  std::vector<std::string> handled;
  queue.setHandler([&](const std::string& m) {
    {
      std::lock_guard lock(mu);
      handled.push_back(m);
    }
    if (m == "slow") {
      first.set_value();
      released.wait();  // a paste waiting on a busy clipboard
      finished.set_value();
    }
  });
  ASSERT_TRUE(queue.push("slow"));
  ASSERT_EQ(first.get_future().wait_for(10s), std::future_status::ready);
  // Being handled, "slow" no longer counts: ten bytes may wait.
  EXPECT_TRUE(queue.push("12345"));
  EXPECT_TRUE(queue.push("67890"));
  EXPECT_FALSE(queue.push("x")) << "the eleventh byte";
  EXPECT_TRUE(queue.push("later")) << "once stopped, messages are ignored";
  release.set_value();
  ASSERT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
  std::lock_guard lock(mu);
  EXPECT_EQ(handled, std::vector<std::string>{"slow"});
}

TEST(ControlQueue, HandlesInArrivalOrderAndFreesTheBytesItHandled) {
  ControlQueue queue("controle teste", 4);
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> handled;
  queue.setHandler([&](const std::string& m) {
    std::lock_guard lock(mu);
    handled.push_back(m);
    cv.notify_all();
  });
  for (const char* m : {"a1", "b2", "c3", "d4", "e5", "f6"}) {
    ASSERT_TRUE(queue.push(m));
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return !handled.empty() && handled.back() == m; }));
  }
  EXPECT_EQ(handled, (std::vector<std::string>{"a1", "b2", "c3", "d4", "e5", "f6"}));
}
