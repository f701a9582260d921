#include "platform/capture.hpp"
#include "platform/clipboard.hpp"
#include "platform/input.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Without a display the program still runs: capture answers "sem monitor", input does nothing,
// the clipboard reports failure. Run in a child process so that no connection of another test
// is around.
TEST(NoDisplay, EverythingFailsQuietly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        auto cap = platform::createCapturer();
        platform::Capture c;
        const auto capture = cap->captureDisplay(0, c);
        const bool capOk = !capture.ok() && capture.error() == "sem monitor" && cap->changed();
        platform::doInputMouseMove({0, 0, 100, 100}, 0.5, 0.5);
        platform::doInputMouseButton(0, true);
        platform::doInputWheel(120, 0);
        platform::doInputKey(0x41, false, true);
        const auto clip = platform::setClipboardText("x");
        const bool clipOk = !clip.ok() && clip.error() == "não foi possível colar";
        _exit(capOk && clipOk ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
