#pragma once
// Where Edge and Chrome are installed, in the order they are tried. Pure: `env` reads an
// environment variable (empty when unset).
#include <functional>
#include <string>
#include <vector>

namespace platform::win {

// Each candidate is a variable's value and a fixed tail; an unset variable leaves the tail alone,
// which then names a path at the root of the current drive.
std::vector<std::string> browserCandidates(const std::function<std::string(const char*)>& env);

// The browser's arguments for the interface in application mode at the given size, on its own
// profile.
std::vector<std::string> appModeArgs(const std::string& url, int width, int height,
                                     const std::string& profile);

}  // namespace platform::win
