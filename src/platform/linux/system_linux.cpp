#include "platform/platform.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/linux/stop_requests.hpp"
#include "platform/linux/toolkit.hpp"
#include "platform/linux/user_dirs.hpp"
#include "platform/linux/x11_display.hpp"

#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace platform {

namespace {

// pkexec starts the program with root's home and none of the user's XDG folders, and nothing in
// the environment it is given can be trusted: the folders are the user's whose elevation this is,
// taken from the system's user database.
void takeElevatingUsersFolders() {
  const auto uid = posix::elevatedFrom();
  const passwd* pw = uid ? ::getpwuid(*uid) : nullptr;
  if (!pw || !pw->pw_dir) return;
  ::setenv("HOME", pw->pw_dir, 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR"})
    ::unsetenv(name);
}

}  // namespace

void init() {
  takeElevatingUsersFolders();
  // Before any thread exists, so that all of them inherit the blocked stop signals.
  posix::holdBackStopSignals();
  // Capture, input and clipboard each open their own display connection on their own thread.
  x11::initXlib();
  startToolkit();
}

std::string appDataDir() {
  if (auto xdg = xdg::env("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
  if (auto home = xdg::env("HOME"); !home.empty()) return home + "/.config";
  return {};
}

std::string tempDir() {
  auto tmp = xdg::env("TMPDIR");
  return tmp.empty() ? "/tmp" : tmp;
}

std::string executablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

bool isElevated() { return ::geteuid() == 0; }

void nameThisThread(const std::string& name) {
  ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace platform
