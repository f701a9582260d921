#include "core/key_capture.hpp"

#include "core/bounded_queue.hpp"
#include "core/log.hpp"
#include "core/task.hpp"

#include <mutex>

void setKeyCapture(bool on, std::function<void(const platform::KeyEvent&)> deliver) {
  // Never destroyed: the delivering task waits on it for the rest of the process, and a queue
  // destroyed at exit under a waiting thread hangs the exit.
  static auto& keys = *new BoundedQueue<platform::KeyEvent>(64);
  static std::once_flag started;
  if (on && deliver)
    std::call_once(started, [&] {
      startTask("teclas", [deliver = std::move(deliver)] {
        for (;;) deliver(keys.pop());
      });
      platform::captureSystemKeys(
          true, [](const platform::KeyEvent& k) { keys.tryPush(k); },
          [](const std::string& why) { logLine("captura de teclas:", why); });
    });
  setKeyCapture(on);
}

void setKeyCapture(bool on) { platform::captureSystemKeys(on, {}); }

nlohmann::ordered_json hotkeyMessage(const platform::KeyEvent& key) {
  // Keys in alphabetical order, as in every message of the event stream.
  return {{"down", key.down}, {"ext", key.ext}, {"kind", "hotkey"}, {"vk", key.vk}};
}
