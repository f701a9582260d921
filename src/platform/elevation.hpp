#pragma once
// Restarting the program with administrator rights.
#include "base/result.hpp"

#include <string>
#include <vector>

namespace platform {

// Starts the program's own executable again with administrator rights and `args`, through the
// system's confirmation prompt. Returns once the new process runs, or with an error when the
// prompt was declined or the start failed; it does not wait for the new program to serve.
Result<> elevate(const std::vector<std::string>& args);

}  // namespace platform
