// What a hosted session leaves in this computer's history: each event under the technician's
// identity and the name its request carried.
#include "core/app.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"

void HostSession::remember(const char* kind, const nlohmann::ordered_json& fields) {
  host.app().history().add(Peer, Name, kind, fields);
}

void HostSession::recordingChanged(bool on) {
  remember(on ? historykind::recordingStarted : historykind::recordingStopped);
}
