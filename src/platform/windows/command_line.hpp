#pragma once
// A Windows program receives one command-line string, not a list: the list the program sees is
// what its C runtime (or CommandLineToArgvW) splits that string into. Pure, so that the splitting
// can be checked against Windows' own and natively.
#include <string>
#include <vector>

namespace platform::win {

// `arg` written so that the usual splitting gives it back unchanged, whatever it holds: as it is
// when it has no white space and no double quote (and is not empty), else in double quotes with
// each quote, and the backslashes before a quote or the closing one, escaped.
std::string quoteArgument(const std::string& arg);

// The arguments quoted and joined with single spaces.
std::string commandLine(const std::vector<std::string>& args);

}  // namespace platform::win
