// A sequence of "file" channel messages from the technician, text and binary, through the
// session's own handler (HostSession::onFile) with files allowed, received under a temporary
// desktop. The oracle: nothing is ever created outside the received-files folder.
//
// Input: messages one after another, each a kind byte (even: text, odd: binary), a two-byte
// little-endian length, then that many bytes (fewer at the end of the input).
#include "host/file_names.hpp"
#include "host/host_session.hpp"
#include "rtc/peer_connection.hpp"
#include "temp_host.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Every entry under the temporary folder, received files aside, and the session history the
// program keeps in its data folder (its name is the program's own, never one the peer sent).
std::set<fs::path> outside(const fs::path& root) {
  const fs::path received = receivedFilesDir();
  std::set<fs::path> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == received) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().parent_path() == root / "data" &&
        it->path().filename().string().starts_with("historico-"))
      continue;
    seen.insert(it->path());
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TempHost& h = tempHost("fuzz-file");
  static const std::set<fs::path> before = outside(h.root);
  {
    // A session that never connected: no channel to answer on, so its answers are dropped.
    auto session = std::make_shared<HostSession>(h.hosted, "123456789", "Técnico", true, false,
                                                 std::unique_ptr<rtc::PeerConnection>());
    std::string_view in(reinterpret_cast<const char*>(data), size);
    while (in.size() >= 3) {
      const bool binary = in[0] & 1;
      const std::size_t n = static_cast<unsigned char>(in[1]) | static_cast<unsigned char>(in[2])
                                                                    << 8;
      in.remove_prefix(3);
      const std::string_view message = in.substr(0, n);
      in.remove_prefix(message.size());
      session->onFile(message, binary);
    }
  }  // the session goes, and with it a file left unfinished
  h.runTimers();
  if (outside(h.root) != before) std::abort();
  fs::remove_all(receivedFilesDir());
  return 0;
}
