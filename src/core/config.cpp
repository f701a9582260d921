#include "core/config.hpp"

#include "platform/platform.hpp"

#include <nlohmann/json.hpp>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// A key of the wrong type is treated like an absent one: the default stays.
template <typename T>
void take(const json& obj, const char* key, T& field) {
  auto it = obj.find(key);
  if (it == obj.end()) return;
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) field = it->get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) field = it->get<bool>();
  } else {
    if (it->is_number_integer()) field = it->get<T>();
  }
}

}  // namespace

bool decodeConfig(const std::string& text, Config& cfg) {
  json obj = json::parse(text, nullptr, false);
  if (obj.is_discarded() || !obj.is_object()) return false;
  Config next = cfg;
  take(obj, "id", next.ID);
  take(obj, "secret", next.Secret);
  take(obj, "name", next.Name);
  take(obj, "background", next.Background);
  take(obj, "setupDone", next.SetupDone);
  take(obj, "setupVer", next.SetupVer);
  take(obj, "record", next.Record);
  if (auto it = obj.find("devices"); it != obj.end()) {
    if (it->is_null()) {
      next.Devices.reset();
    } else if (it->is_array()) {
      std::vector<Device> list;
      for (const auto& d : *it) {
        if (!d.is_object()) continue;
        Device dev;
        take(d, "id", dev.ID);
        take(d, "name", dev.Name);
        take(d, "last", dev.Last);
        take(d, "key", dev.Key);
        take(d, "renamed", dev.Renamed);
        list.push_back(std::move(dev));
      }
      next.Devices = std::move(list);
    }
  }
  cfg = std::move(next);
  return true;
}

std::string encodeConfig(const Config& cfg) {
  ordered_json obj;
  obj["id"] = cfg.ID;
  obj["secret"] = cfg.Secret;
  obj["name"] = cfg.Name;
  obj["background"] = cfg.Background;
  obj["setupDone"] = cfg.SetupDone;
  obj["setupVer"] = cfg.SetupVer;
  if (cfg.Devices) {
    ordered_json list = ordered_json::array();
    for (const auto& d : *cfg.Devices) {
      ordered_json dev;
      dev["id"] = d.ID;
      dev["name"] = d.Name;
      dev["last"] = d.Last;
      if (!d.Key.empty()) dev["key"] = d.Key;
      if (d.Renamed) dev["renamed"] = true;
      list.push_back(std::move(dev));
    }
    obj["devices"] = std::move(list);
  } else {
    obj["devices"] = nullptr;
  }
  if (cfg.Record) obj["record"] = true;
  return obj.dump(2, ' ', false, json::error_handler_t::replace);
}

bool writeConfigFile(const std::string& dir, const Config& cfg) {
  std::string tmp = dir + "/config.json.tmp";
  // Synced before the rename so that a crash can never leave a half-written config.json.
  if (!platform::writeFileSynced(tmp, encodeConfig(cfg), 0600)) return false;
  platform::renameFile(tmp, dir + "/config.json");
  return true;
}
