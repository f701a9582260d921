#pragma once
// Stopping the local keyboard and mouse while a technician works, as administrator.
#include "base/result.hpp"

#include <functional>

namespace platform {

// on: the physical keyboards and pointers stop reaching the desktop; synthetic input still does.
// off: lets through again what an earlier call stopped, waits until it has, and always succeeds.
// Only the input worker calls it, so blocking and injection never overlap. Returns an error text
// on failure; blocking while blocked succeeds and keeps the first block.
//
// The block also ends when the program does, in any way, and when the local user presses the
// release combination (Ctrl+Alt+Del): `releasedLocally` then runs once, on a thread of its own,
// after the devices are back. A later call of blockInput waits for it to have returned.
Result<> blockInput(bool on, std::function<void()> releasedLocally = {});

// The block is held by a helper process that is this same executable started with this first
// argument; main hands it to runInputBlockGuard before anything else.
inline constexpr const char* inputBlockGuardArg = "--input-block-guard";
int runInputBlockGuard(int argc, char** argv);

}  // namespace platform
