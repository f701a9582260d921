// A page's event queue: its first message is the whole state, and a message broadcast while that
// state is being taken is not lost but follows it.
#include "app_on_a_clock.hpp"
#include "core/hosted_sessions.hpp"

#include <gtest/gtest.h>

namespace {

// Broadcasts a signal from inside the snapshot, as another thread could at that very moment.
class SignalDuringSnapshot : public HostedSessions {
 public:
  explicit SignalDuringSnapshot(App& app) : app_(app) {}
  nlohmann::ordered_json shown() const override {
    if (fire) {
      fire = false;
      app_.broadcast({{"kind", "signal"}, {"from", "123456789"}});
    }
    return nlohmann::ordered_json::array();
  }
  bool empty() const override { return true; }
  void closeAll(const std::string&) override {}
  mutable bool fire = false;

 private:
  App& app_;
};

std::string kindOf(const std::shared_ptr<const std::string>& msg) {
  return nlohmann::json::parse(*msg)["kind"];
}

}  // namespace

TEST(Subscribe, ABroadcastWhileThePageJoinsFollowsItsFirstState) {
  AppOnAClock world;
  SignalDuringSnapshot hosted(world.app);
  world.app.setHosted(hosted);
  auto page = std::make_shared<Subscriber>();
  hosted.fire = true;
  world.app.subscribe(page);
  std::vector<std::string> kinds;
  while (auto msg = page->queue.tryPop()) kinds.push_back(kindOf(*msg));
  EXPECT_EQ(kinds, (std::vector<std::string>{"state", "signal"}));

  // Once joined, broadcasts go straight to the queue.
  world.app.broadcast({{"kind", "hotkey"}});
  auto next = page->queue.tryPop();
  ASSERT_TRUE(next);
  EXPECT_EQ(kindOf(*next), "hotkey");
}
