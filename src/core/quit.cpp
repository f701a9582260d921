#include "core/app.hpp"
#include "core/hosted_sessions.hpp"
#include "platform/platform.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

void App::quit() {
  if (hosted_) hosted_->closeAll("O computador remoto encerrou o programa.");
  platform::removeFile(dir_ + "/runtime.json");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::_Exit(0);
}
