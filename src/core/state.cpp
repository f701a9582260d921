#include "core/app.hpp"
#include "core/build.hpp"
#include "host/host_session.hpp"
#include "platform/platform.hpp"

using nlohmann::ordered_json;

ordered_json App::state() {
  std::lock_guard lock(mu);
  ordered_json hosted = ordered_json::array();
  for (const auto& [peer, s] : sessions) hosted.push_back(s->shown());
  ordered_json devices = ordered_json::array();
  if (cfg.Devices) {
    for (const auto& d : *cfg.Devices) {
      auto on = devOn.find(d.ID);
      devices.push_back({{"id", d.ID},
                         {"last", d.Last},
                         {"name", d.Name},
                         {"online", on != devOn.end() && on->second}});
    }
  }
  ordered_json promptObj = nullptr;
  if (prompt)
    promptObj = {{"reqId", prompt->ReqID}, {"from", prompt->From}, {"name", prompt->Name}};
  // Keys in alphabetical order.
  ordered_json s;
  s["autostart"] = platform::getAutostart();
  s["background"] = cfg.Background;
  s["devices"] = std::move(devices);
  s["edition"] = edition;
  s["elevated"] = platform::isElevated();
  s["hosted"] = std::move(hosted);
  s["ice"] = iceServers;
  s["id"] = cfg.ID;
  s["kind"] = "state";
  s["name"] = cfg.Name;
  s["online"] = online;
  s["prompt"] = std::move(promptObj);
  s["setup"] = !cfg.SetupDone;
  s["version"] = version;
  return s;
}

void App::broadcast(const ordered_json& msg) {
  // Serialised once; the same bytes go to every page. A full queue drops it for that page only.
  auto bytes = std::make_shared<const std::string>(
      msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  std::lock_guard lock(mu);
  for (const auto& sub : subs)
    if (sub->queue.tryPush(bytes) && sub->wake) sub->wake();
}

void App::broadcastState() { broadcast(state()); }
