// The endpoints both editions serve: ping, seen, prompt, end, settings, setup, quit.
#include "core/app.hpp"
#include "core/build.hpp"
#include "core/log.hpp"
#include "core/program_icon.hpp"
#include "core/task.hpp"
#include "core/text.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"
#include "local/json_handler.hpp"
#include "local/routes.hpp"
#include "local/services.hpp"
#include "platform/platform.hpp"
#include "signal/client.hpp"
#include "signal/consent.hpp"

using nlohmann::json;

namespace {

const json ok = {{"ok", true}};

void ping(const Services& s, Response& res, const Request& req, const json&) {
  if (queryParam(req, "open") == "1") startTask("janela", [&app = s.app] { app.openUI(); });
  replyJSON(res, ok);
}

void seen(const Services& s, Response& res, const Request&, const json& body) {
  s.app.markPromptSeen(textField(body, "reqId"));
  replyJSON(res, ok);
}

void prompt(const Services& s, Response& res, const Request&, const json& body) {
  s.consent.resolvePrompt(textField(body, "reqId"), boolField(body, "accept"),
                          boolField(body, "files"), boolField(body, "admin"));
  replyJSON(res, ok);
}

void end(const Services& s, Response& res, const Request&, const json& body) {
  if (auto session = s.host.find(textField(body, "peer")))
    session->close("O cliente encerrou a sessão.");
  replyJSON(res, ok);
}

void settings(const Services& s, Response& res, const Request&, const json& body) {
  bool renamed = false;
  s.app.changeConfig([&](Config& cfg) {
    if (auto it = body.find("background"); it != body.end() && it->is_boolean())
      cfg.Background = it->get<bool>();
    if (auto it = body.find("record"); it != body.end() && it->is_boolean())
      cfg.Record = it->get<bool>();
    if (auto it = body.find("name"); it != body.end() && it->is_string()) {
      std::string name = trimSpace(it->get<std::string>());
      if (!name.empty() && name.size() <= 60 && name != cfg.Name) {
        cfg.Name = name;
        renamed = true;
      }
    }
  });
  if (auto it = body.find("autostart"); it != body.end() && it->is_boolean())
    platform::setAutostart(programFile(), it->get<bool>());
  // The new name reaches the server with the next registration; a failure there is the signalling
  // loop's to see and log.
  if (renamed) startTask("registro", [&signal = s.signal] { (void)signal.registerId(); });
  s.app.broadcastState();
  replyJSON(res, ok);
}

void setup(const Services& s, Response& res, const Request&, const json& body) {
  App& app = s.app;
  auto installed = platform::install(programFile(), boolField(body, "shortcut"), iconFile());
  if (boolField(body, "autostart")) platform::setAutostart(programFile(), true);
  app.changeConfig([](Config& cfg) {
    cfg.SetupVer = 3;
    cfg.SetupDone = true;
  });
  if (installed.ok()) {
    app.broadcastState();
    replyJSON(res, ok);
    return;
  }
  logLine("instalação:", installed.error());
  replyJSON(res, {{"ok", false}, {"error", installed.error()}});
  // The setup screen stays up with the error for a while before the pages learn setup is done.
  app.timers().after(std::chrono::seconds(8),
                     [&app] { startTask("instalação", [&app] { app.broadcastState(); }); });
}

void quitEndpoint(const Services& s, Response& res, const Request&, const json&) {
  replyJSON(res, ok);
  // The answer is written by the connection before quit's 200 ms pause ends the process.
  startTask("sair", [&app = s.app] { app.quit(); });
}

}  // namespace

void addCoreEndpoints(const Services& services, Routes& r) {
  using Fn = void (*)(const Services&, Response&, const Request&, const json&);
  const std::pair<const char*, Fn> table[] = {
      {"ping", ping},         {"seen", seen},   {"prompt", prompt},     {"end", end},
      {"settings", settings}, {"setup", setup}, {"quit", quitEndpoint},
  };
  // Not a structured binding: clang 14 (the fuzz build) cannot capture one.
  for (const auto& entry : table)
    r.endpoints[r.tokenPath + "/api/" + entry.first] = jsonHandler(
        [services, fn = entry.second](Response& res, const Request& req, const json& body) {
          fn(services, res, req, body);
        });
}
