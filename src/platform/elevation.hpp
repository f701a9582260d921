#pragma once
// Restarting the program with administrator rights.
#include "base/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The executable an elevated restart may run, or nothing when there is none fit for it. On Linux
// only the copy the system's package installed (/usr/bin, or $SLV_PACKAGED_DIR, with the running
// program's file name), owned by root, changeable by nobody else, in folders only root can change,
// and of this very version (its bytes hold `versionMark`, with its closing NUL): a copy the user
// can write could be replaced by any process of theirs and waited for. On Windows the running
// executable.
std::optional<std::string> elevationProgram(std::string_view versionMark);

// Whether the restarted program would run in this same account. False on Windows for a standard
// user, whom the prompt asks for an administrator's password: the program would restart in that
// other account's profile (another data folder, another identity) and the session would be lost.
// True on Linux, where the settings are handed on to root's program (receiveHandOver).
bool elevationKeepsAccount();

// Starts `exe` with administrator rights and `args`, through the system's confirmation prompt,
// and hands it `secret` off its command line, where every user of the computer could read it: on
// Linux down a pipe on its standard input (pkexec passes it on), on Windows in a file of the data
// folder `dataDir` that only the user can read ("runas" passes no handles). The new program reads
// it with handedSecret. Returns once the new process runs, or with an error when the prompt was
// declined or the start failed; it does not wait for the new program to serve.
Result<> elevate(const std::string& exe, const std::vector<std::string>& args,
                 const std::string& secret, const std::string& dataDir);

// In a program started by elevate (its token flag "-"), before the data folder is settled: on
// Linux reads what the pipe holds and takes the settings handed on with it into this process's
// environment. Nothing on Windows.
void receiveHandOver();

// The secret elevate handed on, once; on Windows its file in `dataDir` is removed after reading.
// Nothing when there is none.
std::optional<std::string> handedSecret(const std::string& dataDir);

}  // namespace platform
