// The elevated restart on Linux: polkit's pkexec asks the local user (through the desktop's
// authentication agent) and, once allowed, becomes the program itself, run as root; refused, it
// ends with 126 (the dialog was dismissed) or 127 (not authorised, no agent). It does not end when
// it succeeds, so the restart counts as started once the child has become the program: its
// command line then begins with the program's path, which pkexec's and env's never do.
#include "platform/elevation.hpp"
#include "platform/linux/elevation_command.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/platform.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

namespace platform {

namespace {

// How often the child's command line is looked at while the prompt is open.
constexpr int lookEveryMs = 100;

std::string firstArgument(pid_t pid) {
  auto cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
  if (!cmdline) return {};
  return cmdline->substr(0, cmdline->find('\0'));
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) out.emplace_back(*e);
  return out;
}

}  // namespace

Result<> elevate(const std::vector<std::string>& args) {
  const std::string exe = executablePath();
  if (exe.empty()) return Failure{"caminho do programa desconhecido"};
  const auto cmd =
      posix::elevationCommand(exe, args, [](const char* name) { return std::getenv(name); });
  const pid_t pid = posix::spawnProgram(cmd, currentEnvironment());
  if (pid < 0) return Failure{"o pkexec não pôde ser iniciado"};
  // Readable once the child has ended (glibc's pidfd_open wrapper lacks C linkage for C++).
  const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // The prompt stays open as long as the local user lets it: no time limit here.
  for (;;) {
    pollfd p{exited, POLLIN, 0};
    if (exited < 0 || ::poll(&p, 1, lookEveryMs) < 0) ::usleep(lookEveryMs * 1000);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      if (exited >= 0) ::close(exited);
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (code == 126 || code == 127)
        return Failure{"a elevação foi recusada (" + std::to_string(code) + ")"};
      return Failure{"o programa elevado terminou (" + std::to_string(code) + ")"};
    }
    if (firstArgument(pid) == exe) break;
  }
  if (exited >= 0) ::close(exited);
  return {};
}

}  // namespace platform
