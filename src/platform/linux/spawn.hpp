#pragma once
// Starting other programs from this process.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::posix {

// Starts argv[0], looked up through PATH, with `env` as its whole environment, its standard
// streams on /dev/null, no other descriptor of this process, and the default handling of every
// stop signal: this process keeps those blocked in all its threads, and a blocked mask would
// otherwise pass on to the child, which could then not be stopped. With `input` its standard input
// is that descriptor instead. Returns the child's process id, or -1.
pid_t spawnProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int input = -1);

// The user whose elevation started this process (pkexec's PKEXEC_UID), when it runs as root
// because of one.
std::optional<uid_t> elevatedFrom();

// Starts argv[0] as spawnProgram does, with this process's environment, and reaps it on a thread of
// its own, so that the caller does not wait and no zombie stays behind; after an elevated restart
// as the user of elevatedFrom (through setpriv), not as root. False when it did not start.
bool startDetached(const std::vector<std::string>& argv);

// This process's environment with LC_ALL set to `locale`.
std::vector<std::string> environmentWithLocale(const std::string& locale);

}  // namespace platform::posix
