#include "core/app.hpp"
#include "core/random.hpp"
#include "platform/platform.hpp"

void App::loadConfig() {
  Config c;  // Background true, everything else empty
  if (auto text = platform::readFile(dir + "/config.json")) decodeConfig(*text, c);
  if (c.Secret.empty()) c.Secret = randHex(32);
  if (c.Name.empty()) c.Name = platform::hostName();
  cfg = std::move(c);
  saveCfg();
}

void App::saveCfg() {
  // A failed save leaves the old file; the in-memory record is written again at the next save.
  writeConfigFile(dir, cfg);
}
