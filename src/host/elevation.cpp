// Restarting this program with administrator rights at the technician's request. The restarted
// program takes over the running interface and accepts the same technician again (start-up and
// consent handle that side).
#include "core/app.hpp"
#include "core/build.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "host/control_messages.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"
#include "platform/elevation.hpp"
#include "platform/platform.hpp"
#include "platform/system_words.hpp"

#include <cstdlib>
#include <string>
#include <vector>

void HostSession::elevate() {
  if (!Admin) {
    sendCtl({{"t", control::out::notice},
             {"text", "O cliente não permitiu ações como administrador nesta sessão."}});
    return;
  }
  if (platform::isElevated()) {
    sendCtl(
        {{"t", control::out::notice}, {"text", "O programa já está rodando como administrador."}});
    return;
  }
  // A standard user's prompt asks for an administrator's password: the restart would run in that
  // account's profile, and this session would not come back.
  if (!platform::elevationKeepsAccount()) {
    sendCtl({{"t", control::out::notice},
             {"text",
              "A elevação usaria outra conta do Windows; peça à pessoa que entre com uma conta de "
              "administrador."}});
    return;
  }
  // Only a program the user cannot change is run as administrator (elevation.hpp).
  const auto exe = platform::elevationProgram({versionMark, sizeof versionMark});
  if (!exe) {
    sendCtl({{"t", control::out::notice},
             {"text", "A elevação exige o programa instalado pelo pacote do sistema."}});
    return;
  }
  const App& app = host.app();
  // The token goes to the new process beside its command line ("-"), which anyone can read.
  const std::vector<std::string> args = {
      "--elevated-for=" + Peer, std::string("--elevated-files=") + (Files ? "true" : "false"),
      "--port=" + std::to_string(app.port()), "--token=-"};
  sendCtl({{"t", control::out::notice},
           {"text", platform::systemText("Aguardando o cliente confirmar na tela do Windows…",
                                   "Aguardando o cliente confirmar na tela do computador…")},
            {"keep", true}});
  auto self = shared_from_this();
  startTask("elevação", [self, args, exe = *exe, token = app.token(), dir = app.dir()] {
    if (auto relaunched = platform::elevate(exe, args, token, dir); !relaunched.ok()) {
      logLine("elevação:", relaunched.error());
      self->remember(historykind::elevation, {{"ok", false}});
      self->sendCtl({{"t", control::out::notice}, {"text", "O cliente não confirmou a elevação."}});
      return;
    }
    // This process ends here, and with it the session: the restarted one is a session of its own.
    self->remember(historykind::elevation, {{"ok", true}});
    self->rememberEnd();
    // The new process serves the same interface; the viewer asks for access again on "restarting".
    self->sendCtl({{"t", control::out::restarting}});
    sleepMs(400);
    platform::removeFile(self->host.app().dir() + "/runtime.json");
    std::_Exit(0);
  });
}
