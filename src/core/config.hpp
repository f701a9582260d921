#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Device {
  std::string ID;
  std::string Name;
  std::int64_t Last = 0;
  // The computer's long-lived public key (base64) as its first session presented it; empty until
  // then. Beyond "id", "name" and "last": older versions drop it when they rewrite the file.
  std::string Key;
  // The technician gave it this name: the name the device calls itself no longer replaces it.
  // Written only when true, as "renamed".
  bool Renamed = false;
};

// The persisted configuration; field order is the key order of config.json.
struct Config {
  std::string ID;
  std::string Secret;
  std::string Name;
  bool Background = true;
  bool SetupDone = false;
  int SetupVer = 0;
  // Empty until a list has been stored: then "devices" is written as null.
  std::optional<std::vector<Device>> Devices;
  // The support edition records every session. Written only when true, after the seven keys:
  // older versions drop it when they rewrite the file.
  bool Record = false;
};

// Decodes config.json over `cfg`: known keys replace, absent and unknown keys are left alone.
// Returns false (and leaves cfg untouched) when the text is not a JSON object.
bool decodeConfig(const std::string& text, Config& cfg);

// config.json's exact form: the seven keys in order, two-space indent.
std::string encodeConfig(const Config& cfg);

// Writes config.json.tmp (0600), flushes it to disk, then renames it over config.json.
// Returns false when the temporary file could not be written (config.json stays as it was).
bool writeConfigFile(const std::string& dir, const Config& cfg);
