#include "core/app.hpp"
#include "core/log.hpp"
#include "core/task.hpp"
#include "signal/client.hpp"
#include "signal/poll_reply.hpp"
#include "signal/turn_reply.hpp"

namespace {

// How long a poll offers to wait for a message. A server that holds polls keeps it open until one
// arrives (or this long) and says so by naming the time it granted, "wait", in its reply.
constexpr int pollWaitSeconds = 25;

bool held(const nlohmann::json& reply) {
  auto w = reply.find("wait");
  return w != reply.end() && w->is_number() && w->get<double>() > 0;
}

}  // namespace

void SignalClient::signalLoop(const Received& received) {
  bool registered = false;
  // The first poll after the start or a failure is answered at once, so that the program is
  // online (and shows it) without waiting for a held poll to end; the polls after it offer to wait.
  bool offerWait = false;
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
    nlohmann::json poll{{"a", "poll"}};
    if (offerWait) poll["wait"] = pollWaitSeconds;
    auto reply = call(std::move(poll), offerWait ? pollWaitSeconds * 1000L : 0);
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
      offerWait = false;
      sleepMs(4000);
      continue;
    }
    app_.setOnline(true);
    if (app_.turnRelays().set(decodeTurn(*reply))) app_.broadcastState();
    for (const auto& m : *msgs) {
      busyFor40s();
      received(m.from, m.name, m.msg);
    }
    registered = true;
    // A server that holds polls answers the next one the moment a message comes: ask at once.
    // Otherwise (a server that answers at once as ever, or this first poll, which did not offer
    // to wait) the usual cadence.
    offerWait = true;
    if (held(*reply)) continue;
    sleepMs(busy() ? 600 : 3000);
  }
}
