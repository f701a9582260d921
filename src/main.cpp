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
#include "core/timer_loop.hpp"
#include "host/host.hpp"
#include "host/input_worker.hpp"
#include "local/serve_local.hpp"
#include "net/http_client.hpp"
#include "platform/elevation.hpp"
#include "platform/fs_path.hpp"
#include "platform/input_block.hpp"
#include "platform/platform.hpp"
#include "signal/client.hpp"
#include "signal/consent.hpp"
#include "signal/dispatch.hpp"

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
  auto parsed = parseFlags(platform::utf8Path(platform::fsPath(argv[0]).filename()), args);
  if (!parsed.flags) {
    std::fputs(parsed.message.c_str(), stderr);
    return parsed.exitCode;
  }
  const Flags& flags = *parsed.flags;
  // An elevated restart's token and settings come beside the command line (elevation.hpp), the
  // settings before the data folder is settled from them.
  const bool handedToken = flags.token == "-";
  if (handedToken) platform::receiveHandOver();
  net::init();

  std::string dir = resolveDataDir();
  migrateFormerData(dir);
  loadServerURL();
  loadICEServers();

  if (findRunningInstance(dir, flags.elevatedFor)) return 0;

  // The program's parts, which live until the process ends.
  static TimerLoop timers;
  static App app(dir, timers);
  static SignalClient signal(app);
  static Host host(app, signal);
  static Consent consent(app, signal, platform::nativeAsk,
                         [](const std::string& peer) { return host.certify(peer); });
  app.setHosted(host);

  openLog(dir);
  app.loadConfig();
  std::string token = flags.token;
  if (handedToken) token = platform::handedSecret(dir).value_or("");
  if (token.size() < 32) token = randHex(24);
  // The technician is let back in unasked only by the process the elevation really started: any
  // process of the user can start the program with --elevated-for, which must not open the door.
  if (!flags.elevatedFor.empty()) {
    if (platform::isElevated())
      app.expectReturn(flags.elevatedFor, flags.elevatedFiles);
    else
      logLine("elevação:", "o programa não está como administrador; o técnico será perguntado");
  }
  auto port = serveLocal(Services{app, signal, consent, host}, token, flags.port);
  if (!port.ok()) {
    logLine(port.error());
    return 1;
  }
  app.setServing(*port, token);
  timers.start();
  platform::watchDisplay([] {
    logLine("conexão com o servidor X perdida");
    stop();
  });
  {
    std::lock_guard lock(servingMu);
    platform::writeFileSynced(dir + "/runtime.json", runtimeJSON(app.port(), app.token()), 0600);
    serving = &app;
  }

  startTask("sinalização", [] {
    signal.signalLoop(
        [](const std::string& from, const std::string& name, const nlohmann::json& msg) {
          dispatch(app, consent, host, from, name, msg);
        });
  });
  startTask("instalação", [] { maintainInstall(app); });
  app.startHousekeeping([](std::vector<std::string> ids) { signal.refreshDevices(ids); });

  if (!flags.background && flags.port == 0) app.openUI();
  runTray(app);
  app.quit();
}
