#include "host/input_block.hpp"

#include "host/input_worker.hpp"
#include "platform/input_block.hpp"

std::optional<std::string> blockInput(bool on) {
  auto result = inputWorker().call([on] { return platform::blockInput(on); });
  if (!on) return std::nullopt;
  return result;
}
