#pragma once
#include <optional>
#include <string>
#include <vector>

struct Flags {
  bool background = false;
  std::string elevatedFor;
  bool elevatedFiles = false;
  int port = 0;
  std::string token;
};

struct FlagsResult {
  std::optional<Flags> flags;  // empty: the program must end with `exitCode`
  int exitCode = 0;
  std::string message;  // written to stderr when the program ends here
};

// One or two dashes, the value after "=" or (except for booleans) as the next argument; a boolean
// alone means true. Parsing stops at the first argument that is not a flag, or after "--".
FlagsResult parseFlags(const std::string& program, const std::vector<std::string>& args);
