// runtime.json as a second start finds it: whatever decodes names a TCP port and a token, and
// written back in the program's own form it decodes to the same.
#include "core/instance.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto rt = decodeRuntime(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!rt) return 0;
  if (rt->port < 1 || rt->port > 65535) std::abort();
  auto again = decodeRuntime(runtimeJSON(rt->port, rt->token));
  if (!again || again->port != rt->port || again->token != rt->token) std::abort();
  return 0;
}
