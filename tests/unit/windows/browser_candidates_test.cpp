// Where the interface's browser is looked for, and how it is started.
#include "platform/windows/browser_candidates.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace platform::win;

std::function<std::string(const char*)> environment(std::map<std::string, std::string> vars) {
  return [vars](const char* name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

TEST(BrowserCandidates, EdgeBeforeChromeInTheirFolders) {
  EXPECT_EQ(browserCandidates(environment({{"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                           {"ProgramFiles", "C:\\Program Files"},
                                           {"LocalAppData", "C:\\Users\\ana\\AppData\\Local"}})),
            (std::vector<std::string>{
                "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
                "C:\\Users\\ana\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe"}));
}

TEST(BrowserCandidates, AnUnsetVariableLeavesTheTail) {
  const auto list = browserCandidates(environment({{"ProgramFiles", "C:\\Program Files"}}));
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0], "\\Microsoft\\Edge\\Application\\msedge.exe");
  EXPECT_EQ(list[1], "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe");
  EXPECT_EQ(list[4], "\\Google\\Chrome\\Application\\chrome.exe");
}

TEST(BrowserCandidates, ApplicationModeArguments) {
  EXPECT_EQ(appModeArgs("http://127.0.0.1:5123/ab12/", 440, 680, "C:\\dados\\janela"),
            (std::vector<std::string>{"--app=http://127.0.0.1:5123/ab12/", "--window-size=440,680",
                                      "--user-data-dir=C:\\dados\\janela", "--no-first-run",
                                      "--no-default-browser-check"}));
}

}  // namespace
