#include "signal/devices.hpp"

#include "core/app.hpp"
#include "core/text.hpp"
#include "signal/base64.hpp"

#include <algorithm>
#include <ctime>

namespace {

// Base64 of an uncompressed P-256 point, as the accept carries it.
bool isPublicKey(const std::string& key) {
  auto bytes = base64Decode(key);
  return bytes && bytes->size() == 65 && (*bytes)[0] == '\x04';
}

// One operation on the list, then the stable sort newest first.
void change(std::vector<Device>& list, const std::string& op, const std::string& id,
            const std::string& name, const std::string& key) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.ID == id; });
  if (op == "touch") {
    if (it == list.end()) it = list.insert(list.end(), Device{id, name, 0, "", false});
    // The name the device calls itself now, unless the technician chose one.
    else if (!it->Renamed && !name.empty())
      it->Name = name;
    it->Last = std::time(nullptr);
    if (isPublicKey(key)) it->Key = key;
  } else if (op == "delete") {
    if (it != list.end()) list.erase(it);
  } else if (op == "rename") {
    if (it != list.end() && !name.empty() && name.size() <= 60) {
      it->Name = name;
      it->Renamed = true;
    }
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Device& a, const Device& b) { return a.Last > b.Last; });
}

}  // namespace

bool devicesOp(App& app, const std::string& op, const std::string& id, const std::string& rawName,
               const std::string& key) {
  if (!isIdentity(id)) return false;
  app.changeConfig([&](Config& cfg) {
    // Only a touch creates the list; until then config.json keeps "devices": null.
    if (op == "touch" && !cfg.Devices) cfg.Devices.emplace();
    if (cfg.Devices) change(*cfg.Devices, op, id, trimSpace(rawName), key);
  });
  // A device just connected to is online whatever the last status said.
  if (op == "touch") app.markDeviceOnline(id);
  app.broadcastState();
  return true;
}
