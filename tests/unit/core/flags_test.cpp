#include "core/flags.hpp"

#include <gtest/gtest.h>

TEST(Flags, Table) {
  struct Case {
    std::vector<std::string> args;
    int exit;  // -1: parsed
    bool background = false;
    std::string elevatedFor;
    bool elevatedFiles = false;
    int port = 0;
    std::string token;
  };
  const Case cases[] = {
      {{}, -1},
      {{"--background"}, -1, true},
      {{"-background"}, -1, true},
      {{"-background=false"}, -1, false},
      {{"--background", "x"}, -1, true},  // a boolean never takes the next argument
      {{"--elevated-for=123456789", "--elevated-files=true", "--port=4000", "--token=abc"},
       -1,
       false,
       "123456789",
       true,
       4000,
       "abc"},
      {{"-port", "5000", "-token", "t"}, -1, false, "", false, 5000, "t"},
      {{"--elevated-for", "--port"},
       -1,
       false,
       "--port"},  // a text flag takes the next argument as it is
      {{"--port=abc"}, 2},
      {{"--port=99999999999"}, 2},
      {{"--background=maybe"}, 2},
      {{"--nope"}, 2},
      {{"-h"}, 2},  // no built-in help flag: usage and status 2 like any undefined flag
      {{"-help"}, 2},
      {{"--help"}, 2},
      {{"--h"}, 2},
      {{"---background"}, 2},
      {{"--port"}, 2},
      {{"stray", "--nope"}, -1},  // flags end at the first argument that is not one
      {{"--", "--nope"}, -1},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    auto r = parseFlags("prog", c.args);
    if (c.exit >= 0) {
      EXPECT_FALSE(r.flags) << shown;
      EXPECT_EQ(r.exitCode, c.exit) << shown;
      continue;
    }
    ASSERT_TRUE(r.flags) << shown << r.message;
    EXPECT_EQ(r.flags->background, c.background) << shown;
    EXPECT_EQ(r.flags->elevatedFor, c.elevatedFor) << shown;
    EXPECT_EQ(r.flags->elevatedFiles, c.elevatedFiles) << shown;
    EXPECT_EQ(r.flags->port, c.port) << shown;
    EXPECT_EQ(r.flags->token, c.token) << shown;
  }
}

TEST(Flags, UsageListsEveryFlagWithItsHelp) {
  auto r = parseFlags("prog", {"--nope"});
  for (const char* text : {"-background", "inicia sem abrir a janela", "-elevated-for",
                           "-elevated-files", "-port", "-token", "uso interno"})
    EXPECT_NE(r.message.find(text), std::string::npos) << text;
}
