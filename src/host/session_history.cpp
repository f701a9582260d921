// What a hosted session leaves in this computer's history: each event under the technician's
// identity and the name its request carried.
#include "core/app.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"

void HostSession::remember(const char* kind, const nlohmann::ordered_json& fields) {
  host.app().history().add(Peer, Name, kind, fields);
}

// A connection that comes back after a drop is the same session, not a new one; a session that
// began closing before its start was written has none.
void HostSession::rememberStart() {
  std::lock_guard lock(historyMu);
  if (recorded != Recorded::nothing || closing()) return;
  remember(historykind::sessionStart, {{"files", Files}, {"admin", Admin}});
  recorded = Recorded::start;
}

void HostSession::rememberEnd() {
  std::lock_guard lock(historyMu);
  if (recorded == Recorded::start) remember(historykind::sessionEnd);
  recorded = Recorded::end;
}

void HostSession::recordingChanged(bool on) {
  remember(on ? historykind::recordingStarted : historykind::recordingStopped);
}
