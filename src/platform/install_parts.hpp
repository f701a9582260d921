#pragma once
// What installing needs from each system; install.cpp holds the steps both systems share.
#include "base/result.hpp"

#include <string>

namespace platform::install_parts {

// Whether two paths name the same file (letter case ignored where the system ignores it).
bool samePath(const std::string& a, const std::string& b);
bool exists(const std::string& path);
// The desktop shortcut's path: today's name, or the name of layouts before version 3.
std::string shortcutPath(bool former);
// Writes the program's bytes as the installed copy; the error is the system's text.
Result<> copyRunning(const std::string& installed, const std::string& bytes);
Result<> createShortcut(const std::string& target, const std::string& icon);

}  // namespace platform::install_parts
