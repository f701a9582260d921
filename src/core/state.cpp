#include "core/app.hpp"
#include "core/build.hpp"
#include "core/hosted_sessions.hpp"
#include "platform/platform.hpp"
#include "platform/system_words.hpp"

#include <algorithm>

using nlohmann::ordered_json;

ordered_json App::state() {
  ordered_json hosted = hosted_ ? hosted_->shown() : ordered_json::array();
  ordered_json turn = ordered_json::array();
  for (const auto& t : turn_.get())
    turn.push_back({{"urls", t.urls}, {"username", t.username}, {"credential", t.credential}});
  std::lock_guard lock(mu_);
  ordered_json devices = ordered_json::array();
  if (cfg_.Devices) {
    for (const auto& d : *cfg_.Devices) {
      auto on = devOn_.find(d.ID);
      ordered_json dev = {{"id", d.ID}};
      if (!d.Key.empty()) dev["key"] = d.Key;
      dev["last"] = d.Last;
      dev["name"] = d.Name;
      dev["online"] = on != devOn_.end() && on->second;
      if (d.Renamed) dev["renamed"] = true;
      devices.push_back(std::move(dev));
    }
  }
  ordered_json promptObj = nullptr;
  if (prompt_) {
    // What is left of the time to answer, for the prompt's countdown.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(prompt_->Expires - now());
    promptObj = {{"reqId", prompt_->ReqID},
                 {"from", prompt_->From},
                 {"name", prompt_->Name},
                 {"left", std::max<std::int64_t>(0, left.count())}};
  }
  // Keys in alphabetical order.
  ordered_json s;
  s["alert"] = alert_.empty() ? ordered_json(nullptr) : ordered_json(alert_);
  s["autostart"] = platform::getAutostart();
  s["background"] = cfg_.Background;
  s["devices"] = std::move(devices);
  s["edition"] = edition;
  s["elevated"] = platform::isElevated();
  s["hosted"] = std::move(hosted);
  s["ice"] = iceServers;
  s["id"] = cfg_.ID;
  s["kind"] = "state";
  s["name"] = cfg_.Name;
  s["online"] = online_;
  // The page names the system only where it is Windows (platform/system_words.hpp).
  s["os"] = platform::windowsWords ? "windows" : "linux";
  s["prompt"] = std::move(promptObj);
  s["record"] = cfg_.Record;
  s["setup"] = !cfg_.SetupDone;
  s["turn"] = std::move(turn);
  s["version"] = version;
  return s;
}

namespace {

std::shared_ptr<const std::string> serialised(const ordered_json& msg) {
  return std::make_shared<const std::string>(
      msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

void App::broadcast(const ordered_json& msg) {
  // Serialised once; the same bytes go to every page. A full queue drops it for that page only.
  auto bytes = serialised(msg);
  std::lock_guard lock(mu_);
  for (const auto& sub : subs_) {
    if (sub->joining)
      sub->early.push_back(bytes);
    else if (sub->queue.tryPush(bytes) && sub->wake)
      sub->wake();
  }
}

void App::broadcastState() {
  std::lock_guard order(snapshotMu_);
  broadcast(state());
}

void App::subscribe(const std::shared_ptr<Subscriber>& sub) {
  // The first message is the current state, taken in the same order as every broadcast one. The
  // page joins before that state is taken, so that a message broadcast meanwhile (a signal, a
  // hotkey) still reaches it, right after the state.
  std::lock_guard order(snapshotMu_);
  {
    std::lock_guard lock(mu_);
    sub->joining = true;
    subs_.insert(sub);
  }
  auto first = serialised(state());
  std::lock_guard lock(mu_);
  sub->joining = false;
  sub->queue.tryPush(std::move(first));
  for (auto& msg : sub->early) sub->queue.tryPush(std::move(msg));
  sub->early.clear();
}

void App::unsubscribe(const std::shared_ptr<Subscriber>& sub) {
  bool none;
  {
    std::lock_guard lock(mu_);
    subs_.erase(sub);
    none = subs_.empty();
  }
  // With the last page gone, so are the viewers that were sending pulled files: none of those
  // still open will get its last batch.
  if (none) dropUnfinishedSaves();
}

void App::setOnline(bool on) {
  bool changed;
  {
    std::lock_guard lock(mu_);
    changed = online_ != on;
    online_ = on;
  }
  if (changed) broadcastState();
}

void App::markDeviceOnline(const std::string& id) {
  std::lock_guard lock(mu_);
  devOn_[id] = true;
}

void App::setDevicesOnline(std::map<std::string, bool> marks) {
  bool changed;
  {
    std::lock_guard lock(mu_);
    changed = marks != devOn_;
    devOn_ = std::move(marks);
  }
  if (changed) broadcastState();
}
