#pragma once
#include <string>
#include <string_view>

// Creates the data directory (0700) and truncates log.txt in it (0600); all later log lines go
// there, or to stderr when it cannot be opened. Only a start that goes on to serve calls it.
void openLog(const std::string& dir);

// Writes one line: local "YYYY/MM/DD hh:mm:ss", a space, the words joined by single spaces.
void logLine(std::string_view label, std::string_view text = {});
