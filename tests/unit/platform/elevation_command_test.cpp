#include "platform/linux/elevation_command.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(ElevationCommand, RunsTheProgramByItsPathWithNothingSecretOnTheCommandLine) {
  const std::vector<std::string> args = {"--elevated-for=123456789", "--elevated-files=true",
                                         "--port=4321", "--token=-"};
  EXPECT_EQ(platform::posix::elevationCommand("/usr/bin/BrevantoRemote-Cliente", args),
            (std::vector<std::string>{"pkexec", "/usr/bin/BrevantoRemote-Cliente",
                                      "--elevated-for=123456789", "--elevated-files=true",
                                      "--port=4321", "--token=-"}));
}

TEST(ElevationCommand, TheTokenAndTheSettingsGoThroughThePipeAndComeBackTheSame) {
  const std::map<std::string, std::string> env = {{"SLV_HOME", "/home/ana/dados; rm -rf ~"},
                                                  {"SLV_ICE", ""},
                                                  {"SLV_SERVER", "http://a\nSLV_HOME=/etc"},
                                                  {"HOME", "/home/ana"},
                                                  {"LD_PRELOAD", "/tmp/x.so"}};
  auto lookup = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  const std::string text = platform::posix::handOverText(std::string(48, 'a'), lookup);
  EXPECT_EQ(text, std::string(48, 'a') + "\nSLV_HOME=/home/ana/dados; rm -rf ~\nSLV_ICE=\n");
  const auto back = platform::posix::readHandOver(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->secret, std::string(48, 'a'));
  EXPECT_EQ(back->settings, (std::map<std::string, std::string>{
                                {"SLV_HOME", "/home/ana/dados; rm -rf ~"}, {"SLV_ICE", ""}}));
  EXPECT_FALSE(platform::posix::readHandOver("no line"));
  EXPECT_EQ(platform::posix::readHandOver("t\nHOME=/root\nLD_PRELOAD=x\n")->settings.size(), 0u);
}

}  // namespace
