#include "platform/linux/spawn.hpp"
#include "platform/linux/stop_requests.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <thread>

extern char** environ;

namespace platform::posix {

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

pid_t spawnProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int input) {
  if (argv.empty()) return -1;
  auto args = argv;
  auto vars = env;
  auto argp = pointers(args);
  auto envp = pointers(vars);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd = 0; fd <= 2; ++fd)
    if (fd == 0 && input >= 0)
      posix_spawn_file_actions_adddup2(&fa, input, 0);
    else
      posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  // Nothing else of this process: a descriptor left open without close-on-exec (the local
  // server's listening socket, say) would stay with the program started, which may outlive this
  // one, and an elevated restart could not listen on the same port again.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  const sigset_t stops = stopSignals();
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &stops);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argp[0], &fa, &attr, argp.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

std::optional<uid_t> elevatedFrom() {
  if (::geteuid() != 0) return std::nullopt;
  const char* uid = std::getenv("PKEXEC_UID");
  if (!uid || !*uid) return std::nullopt;
  char* end = nullptr;
  const unsigned long n = std::strtoul(uid, &end, 10);
  if (*end || n == 0 || n > 0x7fffffffUL) return std::nullopt;
  return static_cast<uid_t>(n);
}

namespace {

// The file `name` names on PATH (or itself when it holds a slash) if it can be executed.
std::string onPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
    const std::string file = dir + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return file;
    at = end + 1;
  }
  return "";
}

}  // namespace

bool startDetached(const std::vector<std::string>& argv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<std::string> cmd = argv;
  // These programs open files, folders and pages for a person, by handlers the user's own
  // settings choose: after an elevated restart they run as the user the elevation came from,
  // never as root.
  if (const auto uid = elevatedFrom(); uid && !argv.empty()) {
    const std::string exe = onPath(argv[0]);
    passwd entry, *pw = nullptr;
    char buf[4096];
    if (exe.empty() || ::getpwuid_r(*uid, &entry, buf, sizeof buf, &pw) != 0 || !pw) return false;
    cmd = {"setpriv", "--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(pw->pw_gid),
           "--init-groups", "--", exe};
    cmd.insert(cmd.end(), argv.begin() + 1, argv.end());
  }
  const pid_t pid = spawnProgram(cmd, env);
  if (pid < 0) return false;
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

std::vector<std::string> environmentWithLocale(const std::string& locale) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string var = *e;
    if (var.rfind("LC_ALL=", 0) != 0) out.push_back(std::move(var));
  }
  out.push_back("LC_ALL=" + locale);
  return out;
}

}  // namespace platform::posix
