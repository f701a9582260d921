// At every start after the first-run setup: the installed copy made the same as the running one,
// and an installation of an older layout moved to the current one.
#include "core/app.hpp"
#include "core/build.hpp"
#include "core/log.hpp"
#include "core/program_icon.hpp"
#include "platform/platform.hpp"

void maintainInstall(App& app) {
  const Config cfg = app.config();
  // Nothing is installed or changed before the user completed the setup.
  if (!cfg.SetupDone || platform::executablePath().empty()) return;
  if (auto copied = platform::refreshInstalledCopy(programFile()); !copied.ok())
    logLine("atualização da cópia instalada:", copied.error());
  if (cfg.SetupVer > 2) return;
  if (auto made = platform::renewShortcut(programFile(), iconFile()); made && !made->ok())
    logLine(made->error());
  if (platform::getAutostart()) platform::setAutostart(programFile(), true);
  app.changeConfig([](Config& c) { c.SetupVer = 3; });
}
