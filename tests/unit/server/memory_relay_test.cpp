#include <gtest/gtest.h>

#include "memory_relay.hpp"

namespace signalserver {
namespace {

using Step = PollClaim::Step;

// A held poll's looks take messages only while its claim is the caller's latest: the old poll of a
// client that moved on, answered after its successor began, must leave the queue alone.
TEST(MemoryRelay, AHeldPollTakesOnlyWhileItsClaimIsTheLatest) {
  struct {
    const char* what;
    std::vector<PollClaim> before;  // the polls that ran first
    PollClaim looks;
    std::size_t takes;
  } cases[] = {
      {"its own claim", {{Step::begins, "a"}}, {Step::holds, "a"}, 1},
      {"a newer held poll claimed it",
       {{Step::begins, "a"}, {Step::begins, "b"}},
       {Step::holds, "a"},
       0},
      {"the newer one still takes",
       {{Step::begins, "a"}, {Step::begins, "b"}},
       {Step::holds, "b"},
       1},
      {"a poll answered at once dropped it", {{Step::begins, "a"}, {}}, {Step::holds, "a"}, 0},
      {"a poll answered at once takes anyway", {{Step::begins, "a"}}, {}, 1},
  };
  for (const auto& c : cases) {
    MemoryRelay relay;
    const TimePoint now = TimePoint{} + std::chrono::hours(1);
    for (const PollClaim& p : c.before) ASSERT_TRUE(relay.poll("123456789", p, now)) << c.what;
    ASSERT_EQ(*relay.push("123456789", Message{"987654321", "Ana", "olá"}, now),
              PushOutcome::queued);
    EXPECT_EQ(relay.poll("123456789", c.looks, now)->size(), c.takes) << c.what;
  }
}

}  // namespace
}  // namespace signalserver
