// A sequence of "file" channel messages from the technician, text and binary, through the
// session's own handler (HostSession::onFile) with files allowed, received under a temporary
// desktop. The oracle: nothing is ever created outside the received-files folder.
//
// Input: messages one after another, each a kind byte (even: text, odd: binary), a two-byte
// little-endian length, then that many bytes (fewer at the end of the input).
#include "core/app.hpp"
#include "core/server_settings.hpp"
#include "core/timer_loop.hpp"
#include "host/file_names.hpp"
#include "host/host.hpp"
#include "host/host_session.hpp"
#include "rtc/peer_connection.hpp"
#include "signal/client.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Program {
  fs::path root;
  TimerLoop timers;
  App app;
  SignalClient signal{app};
  Host hosted{app, signal};

  explicit Program(fs::path r) : root(std::move(r)), app((root / "data").string(), timers) {
    app.setHosted(hosted);
  }

  // Every entry under root, received files aside.
  std::set<fs::path> outside() const {
    const fs::path received = receivedFilesDir();
    std::set<fs::path> seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path() == received) {
        it.disable_recursion_pending();
        continue;
      }
      seen.insert(it->path());
    }
    return seen;
  }
};

Program& program() {
  static Program* p = [] {
    fs::path root = fs::temp_directory_path() / ("fuzz-file-" + std::to_string(::getpid()));
    fs::create_directories(root / "data");
    fs::create_directories(root / "home" / "Desktop");
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (root / "home" / "Desktop").c_str(), 1);
    setenv("SLV_SERVER", "http://127.0.0.1:9/remote/api.php", 1);
    loadServerURL();
    return new Program(root);
  }();
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Program& p = program();
  static const std::set<fs::path> before = p.outside();
  {
    // A session that never connected: no channel to answer on, so its answers are dropped.
    auto session = std::make_shared<HostSession>(p.hosted, "123456789", "Técnico", true, false,
                                                 std::unique_ptr<rtc::PeerConnection>());
    std::string_view in(reinterpret_cast<const char*>(data), size);
    while (in.size() >= 3) {
      const bool binary = in[0] & 1;
      const std::size_t n = static_cast<unsigned char>(in[1]) | static_cast<unsigned char>(in[2]) << 8;
      in.remove_prefix(3);
      const std::string_view message = in.substr(0, n);
      in.remove_prefix(message.size());
      session->onFile(message, binary);
    }
  }  // the session goes, and with it a file left unfinished
  if (p.outside() != before) std::abort();
  fs::remove_all(receivedFilesDir());
  return 0;
}
