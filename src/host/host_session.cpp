#include "host/host_session.hpp"

#include "core/app.hpp"

HostSession::HostSession(App& app, std::string peer, std::string name, bool files, bool admin)
    : Peer(std::move(peer)), Name(std::move(name)), Files(files), Admin(admin), app_(app) {}

nlohmann::ordered_json HostSession::shown() const {
  return {{"peer", Peer}, {"name", Name}, {"since", Since}, {"files", Files}, {"admin", Admin}, {"blocked", Blocked.load()}};
}

void HostSession::close(const std::string& /*reason*/) {
  if (closed_.exchange(true)) return;
  // The connection itself (bye, channels, input block, partial file) is torn down by the session
  // code; here the table entry goes, if it is still this session.
  bool removed = false;
  {
    std::lock_guard lock(app_.mu);
    auto it = app_.sessions.find(Peer);
    if (it != app_.sessions.end() && it->second.get() == this) {
      app_.sessions.erase(it);
      removed = true;
    }
  }
  app_.broadcastState();
  (void)removed;
}
