#include "core/app.hpp"
#include "signal/client.hpp"

using nlohmann::json;

void SignalClient::refreshDevices(const std::vector<std::string>& ids) {
  auto reply = call({{"a", "status"}, {"ids", ids}});
  if (!reply.ok()) return;
  std::map<std::string, bool> marks;
  auto on = reply->find("online");
  if (on != reply->end() && !on->is_null()) {
    if (!on->is_object()) return;  // not the reply's shape: a failed query
    for (const auto& [id, v] : on->items()) {
      if (!v.is_boolean()) return;
      marks[id] = v.get<bool>();
    }
  }
  app_.setDevicesOnline(std::move(marks));
}
