// The launch address: what the browser window is started with instead of the interface's own
// address. Every user of the computer can read every process's command line, and the path token
// there would let any of them drive the local API; a launch code is worth one page load, for a few
// seconds, and the local server exchanges it for the interface's address (routes.cpp).
#include "core/app.hpp"
#include "core/random.hpp"

namespace {
// Long enough for a browser's cold start on a busy computer.
constexpr auto launchLife = std::chrono::seconds(20);
}  // namespace

std::string App::launchURL() {
  const std::string code = randHex(16);
  {
    std::lock_guard lock(mu_);
    const auto now = this->now();
    std::erase_if(launches_, [&](const auto& l) { return l.second <= now; });
    launches_[code] = now + launchLife;
  }
  return "http://127.0.0.1:" + std::to_string(port_) + launchPath + code;
}

bool App::redeemLaunch(const std::string& code) {
  std::lock_guard lock(mu_);
  const auto it = launches_.find(code);
  if (it == launches_.end()) return false;
  const bool fresh = now() < it->second;
  launches_.erase(it);
  return fresh;
}
