#include "core/app.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "signal/client.hpp"
#include "signal/poll_reply.hpp"
#include "signal/turn_reply.hpp"

void SignalClient::signalLoop(const Received& received) {
  bool registered = false;
  for (;;) {
    if (!registered) {
      if (auto r = registerId(); !r.ok()) {
        logLine("registro:", r.error());
        app_.setOnline(false);
        sleepMs(5000);
        continue;
      }
      app_.broadcastState();  // the identity may be new
    }
    auto reply = call({{"a", "poll"}});
    std::optional<std::vector<PolledMessage>> msgs;
    std::string err = reply.ok() ? "" : reply.error();
    if (reply.ok()) {
      msgs = decodePollReply(*reply);
      if (!msgs) err = "resposta inválida do servidor";
    }
    if (!msgs) {
      logLine("consulta:", err);
      app_.setOnline(false);
      registered = err != "auth";
      sleepMs(4000);
      continue;
    }
    app_.setOnline(true);
    if (app_.turnRelays().set(decodeTurn(*reply))) app_.broadcastState();
    for (const auto& m : *msgs) {
      busyFor40s();
      received(m.from, m.name, m.msg);
    }
    sleepMs(busy() ? 600 : 3000);
    registered = true;
  }
}
