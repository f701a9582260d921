// How arguments are written into a Windows command line.
#include "platform/windows/command_line.hpp"

#include <gtest/gtest.h>

namespace {

using platform::win::commandLine;
using platform::win::quoteArgument;

TEST(CommandLine, QuotesOnlyWhatSplittingWouldChange) {
  const struct {
    std::string arg, quoted;
  } cases[] = {
      {"abc", "abc"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"a\"b", "\"a\\\"b\""},
      // Backslashes are literal unless a quote follows them.
      {"C:\\Users\\ana\\x.exe", "C:\\Users\\ana\\x.exe"},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"C:\\Program Files\\Brevanto Remote\\", "\"C:\\Program Files\\Brevanto Remote\\\\\""},
      {"dir with\\\\", "\"dir with\\\\\\\\\""},
      {"x\" & calc & \"", "\"x\\\" & calc & \\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteArgument(c.arg), c.quoted) << c.arg;
}

TEST(CommandLine, RelaunchArgumentsStayAsTheyAre) {
  EXPECT_EQ(commandLine({"--elevated-for=123456789", "--elevated-files=true", "--port=51234",
                         "--token=9f8e7d6c"}),
            "--elevated-for=123456789 --elevated-files=true --port=51234 --token=9f8e7d6c");
  // A value with a space stays one argument.
  EXPECT_EQ(commandLine({"--elevated-for=1 --port=1", "--token=a"}),
            "\"--elevated-for=1 --port=1\" --token=a");
}

}  // namespace
