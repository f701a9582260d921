#pragma once
// The one crossing between the program's UTF-8 text and std::filesystem. On Windows a path made
// from a narrow string is decoded through the C runtime's locale, byte by byte (mingw's
// libstdc++), and `.string()` encodes it back the same way, so "C:\Users\José" would name
// "C:\Users\JosÃ©": every path goes in and out through these two instead.
#include <filesystem>
#include <string>

namespace platform {

std::filesystem::path fsPath(const std::string& utf8);
std::string utf8Path(const std::filesystem::path& path);

// `name` inside `dir`, joined with the system's own separator: a path shown to a person, or handed
// to another program, reads as one of that system's paths ("C:\Users\ana\Desktop\Pasta").
inline std::string joinPath(const std::string& dir, const std::string& name) {
  return utf8Path(fsPath(dir) / fsPath(name));
}

// An environment variable's value in UTF-8 (Windows' narrow environment is in the ANSI code
// page); empty when unset.
std::string environment(const char* name);

}  // namespace platform
