// Names from the other computer: a file-channel message decoded as the session does, and the name
// or relative path it carries made safe. The oracle: whatever came in, every element is one plain,
// non-empty name that stays inside the received-files folder.
#include "host/file_messages.hpp"
#include "host/file_names.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void mustBePlainElement(const std::string& e) {
  if (e.empty() || e == "." || e == "..") std::abort();
  for (unsigned char c : e)
    if (c < 32 || c == '/' || c == '\\' || c == ':') std::abort();
  if (e.front() == ' ' || e.front() == '.' || e.back() == ' ' || e.back() == '.') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)filemsg::decode(text);
  mustBePlainElement(safeFileName(text));
  const auto path = safeRelativePath(text);
  if (path.empty()) std::abort();
  for (const auto& e : path) mustBePlainElement(e);
  return 0;
}
