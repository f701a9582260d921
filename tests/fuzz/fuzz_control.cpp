// A control message from the technician's page, decoded as the session decodes it.
#include "host/control_messages.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)control::decodeControl(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
