// One request body from anyone on the internet, through the signalling server's protocol (every
// action) on an in-memory database, which keeps what earlier inputs registered and sent.
#include "backend.hpp"
#include "signal_service.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

signalserver::Backend openInMemory() {
  auto backend = signalserver::openBackend(":memory:", 1);
  if (!backend) std::abort();
  return std::move(*backend);
}

struct Server {
  signalserver::Backend backend = openInMemory();
  signalserver::RateLimiter limiter{0};
  signalserver::SignalService service{*backend.accounts, *backend.relay, limiter};
};

// One server for the whole run, never destroyed: its state carries over from input to input.
Server& server() {
  static Server* s = new Server;
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)server().service.handle(std::string_view(reinterpret_cast<const char*>(data), size),
                                 "127.0.0.1");
  return 0;
}
