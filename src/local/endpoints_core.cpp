// The endpoints both editions serve: ping, seen, prompt, end, settings, setup, quit.
#include "core/app.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "core/text.hpp"
#include "host/host_session.hpp"
#include "local/json_handler.hpp"
#include "local/routes.hpp"
#include "platform/platform.hpp"

using nlohmann::json;

namespace {

const json ok = {{"ok", true}};

void ping(App& app, Response& res, const Request& req, const json&) {
  if (queryParam(req, "open") == "1") startTask("janela", [&app] { app.openUI(); });
  replyJSON(res, ok);
}

void seen(App& app, Response& res, const Request&, const json& body) {
  std::string reqId = textField(body, "reqId");
  {
    std::lock_guard lock(app.mu);
    if (app.prompt && app.prompt->ReqID == reqId) app.prompt->seen = true;
  }
  replyJSON(res, ok);
}

void prompt(App& app, Response& res, const Request&, const json& body) {
  app.resolvePrompt(textField(body, "reqId"), boolField(body, "accept"), boolField(body, "files"),
                    boolField(body, "admin"));
  replyJSON(res, ok);
}

void end(App& app, Response& res, const Request&, const json& body) {
  std::shared_ptr<HostSession> s;
  {
    std::lock_guard lock(app.mu);
    if (auto it = app.sessions.find(textField(body, "peer")); it != app.sessions.end())
      s = it->second;
  }
  if (s) s->close("O cliente encerrou a sessão.");
  replyJSON(res, ok);
}

void settings(App& app, Response& res, const Request&, const json& body) {
  bool renamed = false;
  {
    std::lock_guard lock(app.mu);
    if (auto it = body.find("background"); it != body.end() && it->is_boolean())
      app.cfg.Background = it->get<bool>();
    if (auto it = body.find("name"); it != body.end() && it->is_string()) {
      std::string name = trimSpace(it->get<std::string>());
      if (!name.empty() && name.size() <= 60 && name != app.cfg.Name) {
        app.cfg.Name = name;
        renamed = true;
      }
    }
    app.saveCfg();
  }
  if (auto it = body.find("autostart"); it != body.end() && it->is_boolean())
    platform::setAutostart(it->get<bool>());
  if (renamed) startTask("registro", [&app] { app.registerId(); });
  app.broadcastState();
  replyJSON(res, ok);
}

void setup(App& app, Response& res, const Request&, const json& body) {
  auto installed = platform::install(boolField(body, "shortcut"));
  if (boolField(body, "autostart")) platform::setAutostart(true);
  {
    std::lock_guard lock(app.mu);
    app.cfg.SetupVer = 3;
    app.cfg.SetupDone = true;
    app.saveCfg();
  }
  if (installed.ok()) {
    app.broadcastState();
    replyJSON(res, ok);
    return;
  }
  logLine("instalação:", installed.error());
  replyJSON(res, {{"ok", false}, {"error", installed.error()}});
  // The setup screen stays up with the error for a while before the pages learn setup is done.
  startTask("instalação", [&app] {
    sleepMs(8000);
    app.broadcastState();
  });
}

void quitEndpoint(App& app, Response& res, const Request&, const json&) {
  replyJSON(res, ok);
  // The answer is written by the connection before quit's 200 ms pause ends the process.
  startTask("sair", [&app] { app.quit(); });
}

}  // namespace

void addCoreEndpoints(App& app, Routes& r) {
  using Fn = void (*)(App&, Response&, const Request&, const json&);
  const std::pair<const char*, Fn> table[] = {
      {"ping", ping},         {"seen", seen},   {"prompt", prompt},     {"end", end},
      {"settings", settings}, {"setup", setup}, {"quit", quitEndpoint},
  };
  for (auto [name, fn] : table)
    r.endpoints[r.tokenPath + "/api/" + name] =
        jsonHandler([&app, fn](Response& res, const Request& req, const json& body) {
          fn(app, res, req, body);
        });
}
