#include "core/app.hpp"
#include "core/build.hpp"
#include "core/hosted_sessions.hpp"
#include "core/key_capture.hpp"
#include "core/task.hpp"

namespace {
constexpr auto tick = std::chrono::seconds(1);
constexpr auto uiClosedAfter = std::chrono::seconds(5);
}  // namespace

void App::startHousekeeping(std::function<void(std::vector<std::string>)> refreshPresence) {
  auto n = std::make_shared<long>(0);
  timers_.every(tick,
                [this, n, refresh = std::move(refreshPresence)] { housekeeping(++*n, refresh); });
}

void App::housekeeping(long n, const std::function<void(std::vector<std::string>)>& refresh) {
  const auto now = this->now();
  const bool noSessions = !hosted_ || hosted_->empty();
  bool quitNow = false;
  std::size_t pages = 0;
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mu_);
    std::erase_if(grants_, [&](const auto& g) { return g.second.expires < now; });
    pages = subs_.size();
    if (pages > 0) {
      hadUI_ = true;
      lastUI_ = now;
    }
    quitNow =
        !cfg_.Background && hadUI_ && pages == 0 && now - lastUI_ > uiClosedAfter && noSessions;
    if (cfg_.Devices)
      for (const auto& d : *cfg_.Devices) ids.push_back(d.ID);
  }
  // No page, no viewer with the focus. Switching waits for the desktop: not under the lock.
  if (pages == 0) setKeyCapture(false);
  // Both wait (sessions closing, the server answering): never on the timer loop.
  if (quitNow) startTask("sair", [this] { quit(); });
  if (isSupport() && pages > 0 && !ids.empty() && n % 5 == 1 && refresh)
    startTask("presença", [refresh, ids] { refresh(ids); });
}
