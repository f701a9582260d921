// A recording stays open while its page sends pieces, and is closed once the page is silent for
// the idle limit, with nothing written lost.
#include "local/recordings.hpp"
#include "manual_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using std::chrono::seconds;

// A file that notes when it is closed.
std::shared_ptr<std::FILE> noted(bool& closed) {
  return std::shared_ptr<std::FILE>(std::tmpfile(), [&closed](std::FILE* f) {
    closed = true;
    std::fclose(f);
  });
}

TEST(Recordings, aPieceWithinTheLimitKeepsItOpenSilenceForTheLimitClosesIt) {
  ManualClock clock;
  Recordings open(clock.now());
  bool closed = false;
  open.add("a", noted(closed));
  clock.t += Recordings::idleLimit - seconds(1);
  ASSERT_NE(open.find("a"), nullptr);  // a piece: heard from again
  clock.t += Recordings::idleLimit - seconds(1);
  open.closeIdle();
  EXPECT_FALSE(closed);
  clock.t += seconds(1);
  open.closeIdle();
  EXPECT_TRUE(closed);
  EXPECT_EQ(open.find("a"), nullptr)
      << "a late piece finds no recording, rather than one begun anew";
}

TEST(Recordings, aPieceBeingWrittenKeepsItsFileTillItIsDone) {
  ManualClock clock;
  Recordings open(clock.now());
  bool closed = false;
  open.add("a", noted(closed));
  auto writing = open.find("a");
  clock.t += Recordings::idleLimit;
  open.closeIdle();
  EXPECT_FALSE(closed);
  writing.reset();
  EXPECT_TRUE(closed);
}

TEST(Recordings, eachRecordingIsTimedOnItsOwn) {
  ManualClock clock;
  Recordings open(clock.now());
  bool closedA = false, closedB = false;
  open.add("a", noted(closedA));
  clock.t += seconds(20);
  open.add("b", noted(closedB));
  clock.t += seconds(10);
  open.closeIdle();
  EXPECT_TRUE(closedA);
  EXPECT_FALSE(closedB);
  open.end("b");
  EXPECT_TRUE(closedB);
}

}  // namespace
