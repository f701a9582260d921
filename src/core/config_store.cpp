#include "core/app.hpp"
#include "core/random.hpp"
#include "platform/platform.hpp"

void App::loadConfig() {
  Config c;  // Background true, everything else empty
  if (auto text = platform::readFile(dir_ + "/config.json")) decodeConfig(*text, c);
  if (c.Secret.empty()) c.Secret = randHex(32);
  if (c.Name.empty()) c.Name = platform::hostName();
  cfg_ = std::move(c);
  saveCfg();
}

Config App::config() const {
  std::lock_guard lock(mu_);
  return cfg_;
}

void App::changeConfig(const std::function<void(Config&)>& change) {
  std::lock_guard lock(mu_);
  change(cfg_);
  saveCfg();
}

void App::saveCfg() {
  // A failed save leaves the old file; the in-memory record is written again at the next save.
  writeConfigFile(dir_, cfg_);
}
