#pragma once
#include <string_view>

namespace signalserver {

// One line on stderr: local "YYYY/MM/DD hh:mm:ss", a space, the text. Never given a secret.
void logLine(std::string_view text);

}  // namespace signalserver
