#include "core/app.hpp"
#include "core/hosted_sessions.hpp"
#include "platform/platform.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

void App::quit() {
  if (hosted_) hosted_->closeAll("O computador remoto encerrou o programa.");
  platform::removeFile(dir_ + "/runtime.json");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
#if defined(__SANITIZE_ADDRESS__)
  // _Exit skips everything that runs at exit, LeakSanitizer's check among them.
  __lsan_do_leak_check();
#endif
  std::_Exit(0);
}
