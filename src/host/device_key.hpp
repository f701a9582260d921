#pragma once
// This installation's long-lived key, which lets a technician's page recognise the computer from
// one session to the next although every session has a certificate of its own: the accept names
// the key and signs the session's certificate with it. Made on first use and kept, readable by
// the user alone, as "chave.bin" in the data folder.
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

class DeviceKey {
 public:
  explicit DeviceKey(std::string dataDir) : dir_(std::move(dataDir)) {}

  // {"key": the public key, "signature": over vouchedText(fingerprint)}, both base64; an empty
  // object when no key can be kept here.
  nlohmann::json vouch(const std::string& fingerprint);

 private:
  const std::string dir_;
  std::mutex mu_;
  std::string key_;  // the private key in the system's own form, once loaded or made
};
