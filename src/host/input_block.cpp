#include "host/input_block.hpp"

#include "host/input_worker.hpp"
#include "platform/input_block.hpp"

Result<> blockInput(bool on, std::function<void()> releasedLocally) {
  auto result = inputWorker().call(
      [on, &releasedLocally] { return platform::blockInput(on, std::move(releasedLocally)); });
  if (!on) return {};
  return result;
}
