// Desktop integration that this platform does not offer yet: the interface window, the tray and
// the installed copy's upkeep (keyboard capture: key_capture.cpp).
#include "core/app.hpp"

#include <condition_variable>

void App::openUI() {}

void maintainInstall(App&) {}

void runTray(App&) {
  // No notification-area icon here: the main thread simply waits; every end goes through quit.
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lock(m);
  cv.wait(lock, [] { return false; });
}
