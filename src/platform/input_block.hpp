#pragma once
// Stopping the local keyboard and mouse while a technician works, as administrator.
#include <optional>
#include <string>

namespace platform {

// on: the physical keyboards and pointers stop reaching the desktop; synthetic input still does.
// off: lets through again what an earlier call stopped, and always succeeds. Only the input
// worker calls it, so blocking and injection never overlap. Returns an error text on failure.
std::optional<std::string> blockInput(bool on);

}  // namespace platform
