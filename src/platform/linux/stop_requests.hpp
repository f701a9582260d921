#pragma once
// The signals by which the system asks the program to stop: Ctrl+C (SIGINT), kill and service
// managers (SIGTERM), the end of the terminal or session (SIGHUP).
#include <signal.h>

namespace platform::posix {

sigset_t stopSignals();

// Blocks them in the calling thread; threads it starts later inherit the mask.
void holdBackStopSignals();

}  // namespace platform::posix
