#include "core/app.hpp"

#include "platform/platform.hpp"

std::optional<SavingFile> App::savingFile(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = saving_.find(id);
  if (it == saving_.end()) return std::nullopt;
  return it->second;
}

void App::startSaving(const std::string& id, SavingFile file) {
  std::lock_guard lock(mu_);
  saving_[id] = std::move(file);
}

void App::stopSaving(const std::string& id) {
  std::lock_guard lock(mu_);
  saving_.erase(id);
}

void App::dropUnfinishedSaves() {
  std::map<std::string, SavingFile> unfinished;
  {
    std::lock_guard lock(mu_);
    unfinished.swap(saving_);
  }
  for (const auto& [id, f] : unfinished) platform::removeFile(f.path);
}
