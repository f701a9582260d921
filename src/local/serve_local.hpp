#pragma once
#include "base/result.hpp"
#include "local/services.hpp"

#include <string>

// Starts the local server on 127.0.0.1:`wanted` (0: any free port; a taken one falls back to a
// free one) with its pages under "/" + `token`, on one event loop of its own. Returns the port.
Result<int> serveLocal(const Services& services, const std::string& token, int wanted);
