#include "host/device_key.hpp"

#include "core/log.hpp"
#include "host/verification_code.hpp"
#include "platform/crypto.hpp"
#include "platform/platform.hpp"
#include "signal/base64.hpp"

nlohmann::json DeviceKey::vouch(const std::string& fingerprint) {
  std::string key;
  {
    std::lock_guard lock(mu_);
    if (key_.empty()) {
      const std::string file = dir_ + "/chave.bin";
      auto kept = platform::readFile(file);
      if (kept && !platform::publicKey(*kept).empty()) {
        key_ = *kept;
      } else {
        // A key that cannot be kept would change on every start, and warn every technician; one
        // written half would be lost at the next start, so it is written beside, then renamed.
        std::string made = platform::newSigningKey();
        if (!made.empty() && platform::writeFileSynced(file + ".tmp", made, 0600) &&
            platform::renameFile(file + ".tmp", file)) {
          key_ = std::move(made);
        } else {
          logLine("chave do dispositivo:", "não foi possível criar " + file);
          return nlohmann::json::object();
        }
      }
    }
    key = key_;
  }
  const std::string signature = platform::sign(key, vouchedText(fingerprint));
  if (signature.empty()) return nlohmann::json::object();
  return {{"key", base64Encode(platform::publicKey(key))}, {"signature", base64Encode(signature)}};
}
