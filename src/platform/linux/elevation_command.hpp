#pragma once
// The command line of an elevated restart through polkit. Pure, so that what the new program
// receives can be checked without a prompt.
#include <functional>
#include <string>
#include <vector>

namespace platform::posix {

// pkexec starts its program as root with a fresh, minimal environment. The program needs some of
// this one's to be the same program for the same user: its display (DISPLAY, XAUTHORITY), the
// user's folders, where its data, desktop and installed copy are (HOME, XDG_*), and its own
// settings (SLV_*). Those that are set here are handed on through env(1), each one argument, as
// are `exe` and `args`: nothing passes through a shell. `lookup` reads this environment (null:
// not set).
std::vector<std::string> elevationCommand(const std::string& exe,
                                          const std::vector<std::string>& args,
                                          const std::function<const char*(const char*)>& lookup);

}  // namespace platform::posix
