#include "core/log.hpp"

#include "platform/platform.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {
std::mutex logMu;
std::FILE* logFile = nullptr;
}  // namespace

void openLog(const std::string& dir) {
  platform::makeDirs(dir, 0700);
  std::FILE* f = platform::openTruncated(dir + "/log.txt", 0600);
  std::lock_guard lock(logMu);
  if (logFile) std::fclose(logFile);
  logFile = f;
}

void logLine(std::string_view label, std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::string line = stamp;
  line += ' ';
  line += label;
  if (!text.empty()) {
    line += ' ';
    line += text;
  }
  line += '\n';
  std::lock_guard lock(logMu);
  std::FILE* out = logFile ? logFile : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}
