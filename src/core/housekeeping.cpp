#include "core/app.hpp"
#include "core/build.hpp"
#include "core/task.hpp"

#include <thread>

namespace {
constexpr auto tick = std::chrono::seconds(1);
constexpr auto uiClosedAfter = std::chrono::seconds(5);
}  // namespace

void App::housekeeping() {
  auto next = Clock::now() + tick;
  for (long n = 1;; ++n, next += tick) {
    std::this_thread::sleep_until(next);
    auto now = Clock::now();
    bool quitNow = false;
    std::size_t pages = 0;
    std::vector<std::string> ids;
    {
      std::lock_guard lock(mu);
      std::erase_if(grants, [&](const auto& g) { return g.second.expires < now; });
      pages = subs.size();
      if (pages == 0) setKeyCapture(false);
      if (pages > 0) {
        hadUI = true;
        lastUI = now;
      }
      quitNow = !cfg.Background && hadUI && pages == 0 && now - lastUI > uiClosedAfter &&
                sessions.empty();
      if (cfg.Devices)
        for (const auto& d : *cfg.Devices) ids.push_back(d.ID);
    }
    if (quitNow) quit();
    if (isSupport() && pages > 0 && !ids.empty() && n % 5 == 1)
      startTask("presença", [this, ids] { refreshDevices(ids); });
  }
}
