#include "log.hpp"

#include <cstdio>
#include <ctime>
#include <string>

namespace signalserver {

void logLine(std::string_view text) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  // One fwrite per line keeps lines from concurrent threads whole.
  std::string line = std::string(stamp) + " brevanto-signal: " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace signalserver
