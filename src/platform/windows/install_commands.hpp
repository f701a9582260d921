#pragma once
// The texts installation hands to Windows: the log-on start command and the PowerShell script that
// makes the desktop shortcut through WScript.Shell. Pure, so that their quoting can be checked.
#include <string>
#include <vector>

namespace platform::win {

// The Run value: the executable in double quotes, then " --background".
std::string autostartCommand(const std::string& exe);

// `text` as a PowerShell single-quoted string. PowerShell ends such a string at any of the single
// quotation marks, the typographic ones (U+2018 to U+201B) as well as the apostrophe, so each of
// them is doubled: no path can close the string and add commands of its own.
std::string powershellQuote(const std::string& text);

struct Shortcut {
  std::string path;         // the .lnk file
  std::string target;       // the executable
  std::string folder;       // its working folder
  std::string icon;         // "file,index"
  std::string description;
};

// The script that writes `s`, overwriting a shortcut of that name.
std::string shortcutScript(const Shortcut& s);

// powershell.exe's arguments for running `script` without a profile or prompts.
std::vector<std::string> powershellArgs(const std::string& script);

}  // namespace platform::win
