#pragma once
// Starting other programs: the browser, rundll32, Explorer and PowerShell. The argument lists are
// quoted into one command line (command_line.hpp), so no argument can add another.
#include <string>
#include <vector>

namespace platform::win {

// The full path of one of Windows' own programs, in System32 (`name` may start with subfolders:
// "WindowsPowerShell\\v1.0\\powershell.exe") or in the Windows folder itself (explorer.exe). A
// bare name would be looked up in this program's own folder first, often Downloads, where a
// planted file of that name would run, elevated when this program is.
std::string systemProgram(const std::string& name);
std::string windowsProgram(const std::string& name);

// Starts args[0] (a full path: see systemProgram) with the rest as its arguments; does not
// wait. The new process's id, 0 when it could not be started.
unsigned long startDetached(const std::vector<std::string>& args);

struct Finished {
  bool started = false;
  unsigned long exitCode = 0;
  std::string output;  // standard output and error together, in the console's code page
};

// Runs the program with its window hidden and waits for it to end.
Finished runHidden(const std::vector<std::string>& args);

}  // namespace platform::win
