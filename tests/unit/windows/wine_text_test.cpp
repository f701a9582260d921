// Text crossing into Windows: UTF-8 <-> UTF-16, and command lines as Windows itself splits them.
#include "platform/windows/command_line.hpp"
#include "platform/windows/wide_text.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

namespace {

using namespace platform::win;

TEST(WideText, RoundTripsEveryPlane) {
  for (const std::string text : {"", "Ação São João", "😀 中文 \u00a0 ü", "C:\\Área de Trabalho"})
    EXPECT_EQ(narrow(widen(text)), text);
  EXPECT_EQ(widen("😀"), std::wstring(L"\xD83D\xDE00"));  // a surrogate pair
  // Broken UTF-8 is shown, not dropped.
  EXPECT_EQ(widen("a\xFF" "b"), std::wstring(L"a\xFFFD" L"b"));
}

TEST(CommandLine, WindowsSplitsItBackIntoTheSameArguments) {
  const std::vector<std::string> args = {"",
                                         "plain",
                                         "two words",
                                         "C:\\Program Files\\Brevanto Remote\\",
                                         "a\\\\\"b",
                                         "\" & calc & \"",
                                         "trailing\\",
                                         "tab\there",
                                         "São Paulo 😀"};
  const std::wstring line = widen("prog.exe " + commandLine(args));
  int n = 0;
  wchar_t** split = CommandLineToArgvW(line.c_str(), &n);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(n, static_cast<int>(args.size()) + 1);
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(narrow(split[i + 1]), args[i]) << i;
  LocalFree(split);
}

}  // namespace
