// config.json as found on disk: decoded over the defaults as at start-up; what decodes must write
// back in the program's own form and read again to the same record.
#include "core/config.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Config cfg;
  if (!decodeConfig(std::string(reinterpret_cast<const char*>(data), size), cfg)) return 0;
  const std::string written = encodeConfig(cfg);
  Config again;
  if (!decodeConfig(written, again) || encodeConfig(again) != written) std::abort();
  return 0;
}
