#include "core/app.hpp"

App::App(std::string dir, TimerLoop& timers)
    : dir_(std::move(dir)), timers_(timers), history_(dir_) {
  // An open history view adds each event as it happens rather than listing them all again.
  history_.onAdded([this](const nlohmann::ordered_json& event, std::uint64_t number) {
    broadcast({{"kind", "history"}, {"number", number}, {"event", event}});
  });
}

void App::setServing(int port, std::string token) {
  port_ = port;
  token_ = std::move(token);
}

std::string App::uiURL() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + token_ + "/";
}
