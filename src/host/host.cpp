#include "host/host.hpp"

#include "core/app.hpp"
#include "host/host_session.hpp"

Host::Host(App& app, Messenger& messenger) : app_(app), messenger_(messenger), key_(app.dir()) {}

nlohmann::ordered_json Host::shown() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& s : all()) list.push_back(s->shown());
  return list;
}

bool Host::empty() const {
  std::lock_guard lock(mu_);
  return sessions_.empty();
}

void Host::closeAll(const std::string& text) {
  for (const auto& s : all()) s->close(text);
}

bool Host::add(const std::shared_ptr<HostSession>& session) {
  std::lock_guard lock(mu_);
  if (session->closing()) return false;
  sessions_[session->Peer] = session;
  return true;
}

void Host::remove(const HostSession& session) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(session.Peer);
  if (it != sessions_.end() && it->second.get() == &session) sessions_.erase(it);
}

std::shared_ptr<HostSession> Host::find(const std::string& peer) const {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(peer);
  return it == sessions_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<HostSession>> Host::all() const {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<HostSession>> list;
  for (const auto& [peer, s] : sessions_) list.push_back(s);
  return list;
}
