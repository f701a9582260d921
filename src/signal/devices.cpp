#include "signal/devices.hpp"

#include "core/app.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <ctime>

namespace {

// One operation on the list, then the stable sort newest first.
void change(std::vector<Device>& list, const std::string& op, const std::string& id,
            const std::string& name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.ID == id; });
  if (op == "touch") {
    if (it == list.end()) it = list.insert(list.end(), Device{id, name, 0});
    it->Last = std::time(nullptr);
  } else if (op == "delete") {
    if (it != list.end()) list.erase(it);
  } else if (op == "rename") {
    if (it != list.end() && !name.empty() && name.size() <= 60) it->Name = name;
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Device& a, const Device& b) { return a.Last > b.Last; });
}

}  // namespace

bool devicesOp(App& app, const std::string& op, const std::string& id, const std::string& rawName) {
  if (!isIdentity(id)) return false;
  app.changeConfig([&](Config& cfg) {
    // Only a touch creates the list; until then config.json keeps "devices": null.
    if (op == "touch" && !cfg.Devices) cfg.Devices.emplace();
    if (cfg.Devices) change(*cfg.Devices, op, id, trimSpace(rawName));
  });
  // A device just connected to is online whatever the last status said.
  if (op == "touch") app.markDeviceOnline(id);
  app.broadcastState();
  return true;
}
