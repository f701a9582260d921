// Start-up in its defined order: flags, configuration, single instance, local server, runtime
// file, workers, window, tray, quit.
#include "core/app.hpp"
#include "core/datadir.hpp"
#include "core/flags.hpp"
#include "core/instance.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "core/server_settings.hpp"
#include "core/task.hpp"
#include "host/input_worker.hpp"
#include "net/http_client.hpp"
#include "platform/input_block.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace {

std::mutex servingMu;
App* serving = nullptr;  // under servingMu; set once runtime.json is this instance's

// A stop request (a signal) or the loss of the display. Before runtime.json is written the file,
// if any, may be another instance's, so such a start simply ends; afterwards it is `quit`.
[[noreturn]] void stop() {
  App* app;
  {
    std::lock_guard lock(servingMu);
    app = serving;
  }
  if (app) app->quit();
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // The helper process that holds an input block is this executable too.
  if (argc > 1 && std::string_view(argv[1]) == platform::inputBlockGuardArg)
    return platform::runInputBlockGuard(argc, argv);
  // Program initialisation, before any other thread: Xlib made thread-aware and the stop signals
  // held back, then the input queue and its one worker.
  platform::init();
  inputWorker();
  platform::watchStopRequests(stop);
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = parseFlags(std::filesystem::path(argv[0]).filename().string(), args);
  if (!parsed.flags) {
    std::fputs(parsed.message.c_str(), stderr);
    return parsed.exitCode;
  }
  const Flags& flags = *parsed.flags;
  net::init();

  std::string dir = resolveDataDir();
  migrateFormerData(dir);
  loadServerURL();
  loadICEServers();

  static App app;
  app.dir = dir;
  if (findRunningInstance(dir, flags.elevatedFor)) return 0;

  openLog(dir);
  app.loadConfig();
  app.token = flags.token.size() >= 32 ? flags.token : randHex(24);
  if (!flags.elevatedFor.empty()) {
    app.autoPeer = flags.elevatedFor;
    app.autoFiles = flags.elevatedFiles;
    app.autoUntil = Clock::now() + std::chrono::seconds(120);
  }
  if (auto err = app.serveLocal(flags.port)) {
    logLine(*err);
    return 1;
  }
  platform::watchDisplay([] {
    logLine("conexão com o servidor X perdida");
    stop();
  });
  {
    std::lock_guard lock(servingMu);
    platform::writeFileSynced(dir + "/runtime.json", runtimeJSON(app.port, app.token), 0600);
    serving = &app;
  }

  startTask("sinalização", [] { app.signalLoop(); });
  startTask("instalação", [] { maintainInstall(app); });
  startTask("manutenção", [] { app.housekeeping(); });

  if (!flags.background && flags.port == 0) app.openUI();
  runTray(app);
  app.quit();
}
