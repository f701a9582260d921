#include "core/task.hpp"

#include "core/log.hpp"
#include "platform/platform.hpp"

#include <chrono>
#include <exception>
#include <thread>

void startTask(const std::string& name, std::function<void()> fn) {
  std::thread([name, fn = std::move(fn)] {
    platform::nameThisThread(name);
    try {
      fn();
    } catch (const std::exception& e) {
      logLine(name + ":", e.what());
    } catch (...) {
      logLine(name + ":", "erro desconhecido");
    }
  }).detach();
}

void sleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
