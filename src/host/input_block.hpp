#pragma once
#include <optional>
#include <string>

// Blocks (on) or releases (off) the local keyboard and mouse on the input worker, after the input
// queued before it, and waits for the result: a release always succeeds.
std::optional<std::string> blockInput(bool on);
