#pragma once
#include "base/result.hpp"

#include <functional>

// Blocks (on) or releases (off) the local keyboard and mouse on the input worker, after the input
// queued before it, and waits for the result: a release always succeeds. `releasedLocally` runs
// on a thread of its own when the local user ends the block from the keyboard.
Result<> blockInput(bool on, std::function<void()> releasedLocally = {});
