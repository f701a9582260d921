#pragma once
// Starting other programs: the browser, rundll32, Explorer and PowerShell. The argument lists are
// quoted into one command line (command_line.hpp), so no argument can add another.
#include <string>
#include <vector>

namespace platform::win {

// Starts args[0] (a path, or a name Windows looks up) with the rest as its arguments; does not
// wait. False when it could not be started.
bool startDetached(const std::vector<std::string>& args);

struct Finished {
  bool started = false;
  unsigned long exitCode = 0;
  std::string output;  // standard output and error together, in the console's code page
};

// Runs the program with its window hidden and waits for it to end.
Finished runHidden(const std::vector<std::string>& args);

}  // namespace platform::win
