#include "core/app.hpp"

App::App(std::string dir, TimerLoop& timers)
    : dir_(std::move(dir)), timers_(timers), history_(dir_) {}

void App::setServing(int port, std::string token) {
  port_ = port;
  token_ = std::move(token);
}

std::string App::uiURL() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + token_ + "/";
}
