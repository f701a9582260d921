#include "host/input_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Holds the worker inside its first action until opened, so the queue can be filled at will.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::promise<void> entered;
  void hold(InputWorker& w) {
    auto opened = this->opened;
    ASSERT_TRUE(w.post([this, opened] {
      entered.set_value();
      opened.wait();
    }));
    entered.get_future().wait();
  }
};

TEST(InputWorker, RunsActionsInQueueOrder) {
  std::vector<int> ran;
  {
    InputWorker w(8);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(w.post([&ran, i] { ran.push_back(i); }));
  }  // the destructor runs what is queued
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Input producers never wait: beyond the room, new actions are lost until the worker catches up.
TEST(InputWorker, FullQueueDropsNewActions) {
  std::atomic<int> ran{0};
  Gate gate;
  InputWorker w(512);
  gate.hold(w);
  int accepted = 0;
  for (int i = 0; i < 600; ++i) accepted += w.post([&] { ++ran; });
  EXPECT_EQ(accepted, 512);
  gate.open.set_value();
  ASSERT_TRUE(w.call([] { return true; }));
  EXPECT_EQ(ran.load(), 512);
  EXPECT_TRUE(w.post([&] { ++ran; }));  // room again
}

// Block and unblock wait for room, then for their own result, after everything queued before.
TEST(InputWorker, CallWaitsForRoomAndReturnsTheResult) {
  std::mutex mu;
  std::vector<std::string> log;
  Gate gate;
  InputWorker w(4);
  gate.hold(w);
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(w.post([&, i] {
      std::lock_guard l(mu);
      log.push_back("mm" + std::to_string(i));
    }));
  ASSERT_FALSE(w.post([] {}));

  auto blocked = std::async(std::launch::async, [&] {
    return w.call([&] {
      std::lock_guard l(mu);
      log.push_back("block");
      return std::string("bloqueado");
    });
  });
  EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)),
            std::future_status::timeout);  // no room yet
  gate.open.set_value();
  EXPECT_EQ(blocked.get(), "bloqueado");
  EXPECT_EQ(log, (std::vector<std::string>{"mm0", "mm1", "mm2", "mm3", "block"}));
}

TEST(InputWorker, ProgramWorkerIsOneAndRunning) {
  EXPECT_EQ(&inputWorker(), &inputWorker());
  EXPECT_EQ(inputWorker().call([] { return 42; }), 42);
}

}  // namespace
