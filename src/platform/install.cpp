// The installation steps both systems share: the installed copy of the running executable, the
// log-on entry kept pointing at it, and the desktop shortcut. install_parts.hpp is what each
// system provides.
#include "platform/desktop.hpp"
#include "platform/install_parts.hpp"
#include "platform/platform.hpp"

#include <cerrno>
#include <cstring>

namespace platform {

using namespace install_parts;

std::string launchExe(const std::string& programFile) {
  const std::string installed = installedExe(programFile);
  return exists(installed) ? installed : executablePath();
}

Result<> install(const std::string& programFile, bool shortcut, const std::string& icon) {
  const std::string running = executablePath();
  if (running.empty()) return Failure{"caminho do programa desconhecido"};
  std::string chosen = installedExe(programFile);
  if (!samePath(running, chosen)) {
    auto bytes = readFile(running);
    if (!bytes)
      return Failure{"não foi possível ler o programa: " + std::string(std::strerror(errno))};
    // A copy that cannot be written leaves the shortcut on the running executable.
    if (!copyRunning(chosen, *bytes).ok()) chosen = running;
  }
  if (getAutostart()) setAutostart(programFile, true);
  if (shortcut) return createShortcut(chosen, icon);
  return {};
}

Result<> refreshInstalledCopy(const std::string& programFile) {
  const std::string running = executablePath();
  const std::string installed = installedExe(programFile);
  if (running.empty() || samePath(running, installed)) return {};
  auto bytes = readFile(running);
  if (!bytes) return {};
  // The running copy always wins, newer or older; equal bytes are left alone.
  if (auto current = readFile(installed); current && *current == *bytes) return {};
  return copyRunning(installed, *bytes);
}

std::optional<Result<>> renewShortcut(const std::string& programFile, const std::string& icon) {
  const std::string former = shortcutPath(true);
  if (!exists(former) && !exists(shortcutPath(false))) return std::nullopt;
  removeFile(former);
  return createShortcut(launchExe(programFile), icon);
}

}  // namespace platform
