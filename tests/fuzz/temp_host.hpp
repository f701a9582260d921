#pragma once
// The program's Host, with the App and signalling client it needs, on a data folder and desktop
// under one temporary folder: what the session targets hand their HostSessions. The signalling
// server is a closed loopback port, so nothing leaves the machine.
#include "core/app.hpp"
#include "core/server_settings.hpp"
#include "core/timer_loop.hpp"
#include "host/host.hpp"
#include "signal/client.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

struct TempHost {
  std::filesystem::path root;
  // The timers run on a clock of their own: after each input, every timer it armed runs (a session
  // gone by then finds nothing to do), so nothing an input leaves queued outlives it.
  TimePoint clock;
  TimerLoop timers{[this] { return clock; }};
  App app;
  SignalClient signal{app};
  Host hosted{app, signal};

  explicit TempHost(std::filesystem::path r)
      : root(std::move(r)), app((root / "data").string(), timers) {
    app.setHosted(hosted);
  }

  void runTimers() {
    clock += std::chrono::hours(1);
    timers.runDue();
  }
};

// Made once per process, under $TMPDIR/<prefix>-<pid>. Everything the program may write stays
// inside it: the data folder, the desktop (received files, shortcut), the installed copy and
// autostart. PATH is an empty folder, so no browser, file manager or elevation tool starts, and
// there is no display.
inline TempHost& tempHost(const std::string& prefix) {
  static TempHost* h = [&prefix] {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
    for (const char* sub : {"data", "home/Desktop", "bin"}) fs::create_directories(root / sub);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home" / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home" / "share").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (root / "home" / "Desktop").c_str(), 1);
    setenv("PATH", (root / "bin").c_str(), 1);
    unsetenv("DISPLAY");
    setenv("SLV_SERVER", "http://127.0.0.1:9/remote/api.php", 1);
    setenv("SLV_ICE", "", 1);
    loadServerURL();
    loadICEServers();
    static const fs::path made = root;
    std::atexit([] { fs::remove_all(made); });
    return new TempHost(root);
  }();
  return *h;
}
