#include "core/app.hpp"
#include "host/host_session.hpp"
#include "platform/platform.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

void App::quit() {
  std::vector<std::shared_ptr<HostSession>> live;
  {
    std::lock_guard lock(mu);
    for (const auto& [peer, s] : sessions) live.push_back(s);
  }
  for (const auto& s : live) s->close("O computador remoto encerrou o programa.");
  platform::removeFile(dir + "/runtime.json");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::_Exit(0);
}
