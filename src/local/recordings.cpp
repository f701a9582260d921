#include "local/recordings.hpp"

#include <iterator>

std::shared_ptr<std::FILE> Recordings::find(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = open_.find(id);
  if (it == open_.end()) return nullptr;
  it->second.heard = now_();
  return it->second.file;
}

void Recordings::add(const std::string& id, std::shared_ptr<std::FILE> file) {
  std::lock_guard lock(mu_);
  open_[id] = Open{std::move(file), now_()};
}

void Recordings::end(const std::string& id) {
  std::lock_guard lock(mu_);
  open_.erase(id);
}

void Recordings::closeIdle() {
  std::lock_guard lock(mu_);
  const TimePoint now = now_();
  for (auto it = open_.begin(); it != open_.end();)
    it = now - it->second.heard >= idleLimit ? open_.erase(it) : std::next(it);
}
