#pragma once
// The elevated restart through polkit: its command line and what the new program reads on its
// standard input. Pure, so that both can be checked without a prompt.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::posix {

// pkexec runs `exe` by its own path, so that polkit's prompt names the program (the package's
// action for it keeps DISPLAY and XAUTHORITY); nothing passes through a shell or env(1). Every
// user can read every command line: nothing secret may stand in `args`.
std::vector<std::string> elevationCommand(const std::string& exe,
                                          const std::vector<std::string>& args);

// The settings the restarted program needs to be the same program, which pkexec's fresh
// environment drops: its data folder, server and relays (SLV_*).
inline const char* const handedSettings[] = {"SLV_HOME", "SLV_SERVER", "SLV_ICE"};

// What goes down the pipe to the restarted program's standard input: `secret` on the first line,
// then NAME=value for each of handedSettings that `lookup` finds set (null: not set). Values with a
// line break are left out; they could not be read back.
std::string handOverText(const std::string& secret,
                         const std::function<const char*(const char*)>& lookup);

struct HandOver {
  std::string secret;
  std::map<std::string, std::string> settings;  // only names of handedSettings
};
// Reads handOverText's text; nothing when it holds no first line.
std::optional<HandOver> readHandOver(const std::string& text);

}  // namespace platform::posix
