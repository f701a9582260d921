/*
 * Builds the pkexec command line, with env in between to set again the variables that pkexec does
 * not pass on.
 */
#include "platform/linux/elevation_command.hpp"

namespace platform::posix {

std::vector<std::string> elevationCommand(const std::string& exe,
                                          const std::vector<std::string>& args,
                                          const std::function<const char*(const char*)>& lookup) {
  std::vector<std::string> cmd = {"pkexec", "env"};
  // A variable that is not set is left out; one set to nothing still goes as "NAME=".
  for (const char* name : {"DISPLAY", "XAUTHORITY", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                           "XDG_DESKTOP_DIR", "SLV_HOME", "SLV_SERVER", "SLV_ICE"})
    if (const char* value = lookup(name)) cmd.push_back(std::string(name) + "=" + value);
  cmd.push_back(exe);
  cmd.insert(cmd.end(), args.begin(), args.end());
  return cmd;
}

}  // namespace platform::posix
