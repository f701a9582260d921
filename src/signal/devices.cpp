#include "signal/devices.hpp"

#include "core/app.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <ctime>

using nlohmann::json;

namespace {

// One operation on the list, then the stable sort newest first.
void change(std::vector<Device>& list, std::map<std::string, bool>& devOn, const std::string& op,
            const std::string& id, const std::string& name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.ID == id; });
  if (op == "touch") {
    if (it == list.end()) it = list.insert(list.end(), Device{id, name, 0});
    it->Last = std::time(nullptr);
    devOn[id] = true;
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
  {
    std::lock_guard lock(app.mu);
    // Only a touch creates the list; until then config.json keeps "devices": null.
    if (op == "touch" && !app.cfg.Devices) app.cfg.Devices.emplace();
    if (app.cfg.Devices) change(*app.cfg.Devices, app.devOn, op, id, trimSpace(rawName));
    app.saveCfg();
  }
  app.broadcastState();
  return true;
}

void App::refreshDevices(const std::vector<std::string>& ids) {
  json reply;
  if (call({{"a", "status"}, {"ids", ids}}, &reply)) return;
  std::map<std::string, bool> marks;
  auto on = reply.find("online");
  if (on != reply.end() && !on->is_null()) {
    if (!on->is_object()) return;  // not the reply's shape: a failed query
    for (const auto& [id, v] : on->items()) {
      if (!v.is_boolean()) return;
      marks[id] = v.get<bool>();
    }
  }
  bool changed;
  {
    std::lock_guard lock(mu);
    changed = marks != devOn;
    devOn = std::move(marks);
  }
  if (changed) broadcastState();
}
