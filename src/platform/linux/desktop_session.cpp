#include "platform/linux/desktop_session.hpp"
#include "platform/linux/dbus_calls.hpp"
#include "platform/linux/mutter_session.hpp"
#include "platform/linux/portal_session.hpp"
#include "platform/linux/wayland_backend.hpp"

#include <cstdlib>
#include <thread>

namespace platform::wayland {

namespace {

using namespace std::chrono_literals;

// A session that would not start is not tried again sooner than this.
constexpr auto retryPause = 2s;
// How long the technician's input waits after the first use of the virtual devices.
constexpr auto deviceWarmUp = 100ms;

std::mutex registryMu;
std::weak_ptr<DesktopSession> latest;               // guarded by registryMu
std::chrono::steady_clock::time_point nextStart{};  // guarded by registryMu

}  // namespace

Route route() {
  static const Route chosen = [] {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) return Route::none;
    GDBusConnection* bus = openSessionBus();
    if (!bus) return Route::none;
    Route r = Route::none;
    if (nameOwned(bus, "org.gnome.Mutter.RemoteDesktop") &&
        nameOwned(bus, "org.gnome.Mutter.ScreenCast"))
      r = Route::mutter;
    else if (portalOffersRemoteDesktop(bus))
      r = Route::portal;
    closeBus(bus);
    return r;
  }();
  return chosen;
}

bool chosen() { return route() != Route::none; }

std::shared_ptr<DesktopSession> acquireSession() {
  std::lock_guard lock(registryMu);
  const auto now = std::chrono::steady_clock::now();
  if (auto s = latest.lock()) {
    if (!s->stale()) return s;
    // A portal session ends on its own thread when its start fails: the pause counts from then.
    if (!s->ran_.load()) {
      std::lock_guard sessionLock(s->mu_);
      if (s->state() == DesktopSession::State::ended)
        nextStart = std::max(nextStart, s->endedAt_ + retryPause);
    }
  }
  if (now < nextStart) return nullptr;
  std::shared_ptr<DesktopSession> s =
      route() == Route::portal ? startPortalSession() : startMutterSession();
  if (!s) {
    nextStart = now + retryPause;
    return nullptr;
  }
  latest = s;
  return s;
}

std::shared_ptr<DesktopSession> DesktopSession::acquire() { return acquireSession(); }

std::shared_ptr<DesktopSession> DesktopSession::current() {
  std::lock_guard lock(registryMu);
  auto s = latest.lock();
  return s && s->state() == State::running ? s : nullptr;
}

DesktopSession::State DesktopSession::waitStarted(std::chrono::steady_clock::time_point deadline,
                                                  const std::function<bool()>& stop) {
  std::unique_lock lock(mu_);
  cv_.wait_until(lock, deadline, [&] { return state() != State::starting || stop(); });
  return state();
}

void DesktopSession::wake() {
  {
    std::lock_guard lock(mu_);
    if (streams_) streams_->notify();
  }
  cv_.notify_all();
}

void DesktopSession::run(std::vector<Monitor> monitors, std::unique_ptr<ScreenStreams> streams) {
  {
    std::lock_guard lock(mu_);
    monitors_ = std::move(monitors);
    streams_ = std::move(streams);
    ran_.store(true);
    State expected = State::starting;
    state_.compare_exchange_strong(expected, State::running);
  }
  cv_.notify_all();
}

void DesktopSession::end(State why) {
  {
    std::lock_guard lock(mu_);
    if (stale()) return;
    state_.store(why);
    endedAt_ = std::chrono::steady_clock::now();
    if (streams_) streams_->notify();
  }
  cv_.notify_all();
}

void DesktopSession::devicesWarmingUp() {
  inputFrom_ = std::chrono::steady_clock::now() + deviceWarmUp;
}

void DesktopSession::waitForDevices() const {
  const auto now = std::chrono::steady_clock::now();
  if (now < inputFrom_) std::this_thread::sleep_for(inputFrom_ - now);
}

}  // namespace platform::wayland
