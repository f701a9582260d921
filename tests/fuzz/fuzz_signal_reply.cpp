// A reply from the signalling server (or whoever answers in its place): parsed as the client parses
// it, then the poll's messages decoded, base64 and JSON inside. Base64 must also hold both ways:
// whatever is encoded decodes to the same bytes.
#include "signal/base64.hpp"
#include "signal/poll_reply.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto reply = nlohmann::json::parse(text, nullptr, false);
  if (reply.is_object()) (void)decodePollReply(reply);
  if (base64Decode(base64Encode(text)) != text) std::abort();
  (void)base64Decode(text);
  return 0;
}
