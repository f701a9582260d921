#include "platform/linux/elevation_command.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

TEST(ElevationCommand, HandsOnTheProgramsEnvironmentAndArgumentsWithoutAShell) {
  const std::map<std::string, std::string> env = {{"DISPLAY", ":7"},
                                                  {"XAUTHORITY", "/home/ana/.Xauthority"},
                                                  {"HOME", "/home/ana"},
                                                  {"SLV_HOME", "/home/ana/dados; rm -rf ~"},
                                                  {"SLV_ICE", ""},
                                                  {"PATH", "/usr/bin"},
                                                  {"LD_PRELOAD", "/tmp/x.so"}};
  auto lookup = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  const std::vector<std::string> args = {"--elevated-for=123456789", "--elevated-files=true",
                                         "--port=4321", "--token=abc"};
  EXPECT_EQ(
      platform::posix::elevationCommand("/opt/Acesso Remoto/BrevantoRemote-Cliente", args, lookup),
      (std::vector<std::string>{"pkexec", "env", "DISPLAY=:7", "XAUTHORITY=/home/ana/.Xauthority",
                                "HOME=/home/ana", "SLV_HOME=/home/ana/dados; rm -rf ~",
                                "SLV_ICE=", "/opt/Acesso Remoto/BrevantoRemote-Cliente",
                                "--elevated-for=123456789", "--elevated-files=true", "--port=4321",
                                "--token=abc"}));
}

}  // namespace
