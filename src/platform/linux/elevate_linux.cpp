// The elevated restart on Linux: polkit's pkexec asks the local user (through the desktop's
// authentication agent) and, once allowed, becomes the program itself, run as root; refused, it
// ends with 126 (the dialog was dismissed) or 127 (not authorised, no agent). It does not end when
// it succeeds, so the restart counts as started once the child has become the program: its
// command line then begins with the program's path, which pkexec's never does.
#include "platform/elevation.hpp"
#include "platform/linux/elevation_command.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/linux/user_folder.hpp"
#include "platform/platform.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

extern char** environ;

namespace platform {

namespace {

// How often the child's command line is looked at while the prompt is open.
constexpr int lookEveryMs = 100;
// More than any hand-over holds: a paths' worth of settings and a token.
constexpr std::size_t handOverLimit = 65536;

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

// Everything the descriptor gives until its end, or nothing past `limit`.
std::optional<std::string> readAll(int fd, std::size_t limit) {
  std::string out;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > limit) return std::nullopt;
  }
}

std::optional<std::string> secret;  // from receiveHandOver, for handedSecret

}  // namespace

// pkexec runs the program as root, which takes the user's settings from the hand-over.
bool elevationKeepsAccount() { return true; }

std::optional<std::string> elevationProgram(std::string_view versionMark) {
  const std::string running = executablePath();
  if (running.empty()) return std::nullopt;
  const char* set = std::getenv("SLV_PACKAGED_DIR");
  const std::string dir = set && *set ? set : "/usr/bin";
  const std::string name = std::filesystem::path(running).filename().string();
  const int folder = posix::openFolderSafely(dir, true);
  if (folder < 0) return std::nullopt;
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  ::close(folder);
  if (fd < 0) return std::nullopt;
  struct stat st;
  const bool rootsAlone = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
                          (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & S_IXUSR) != 0;
  const auto bytes = rootsAlone ? readAll(fd, static_cast<std::size_t>(st.st_size)) : std::nullopt;
  ::close(fd);
  if (!bytes || std::search(bytes->begin(), bytes->end(), versionMark.begin(),
                            versionMark.end()) == bytes->end())
    return std::nullopt;
  return dir + "/" + name;
}

Result<> elevate(const std::string& exe, const std::vector<std::string>& args,
                 const std::string& secretText, const std::string&) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return Failure{"o pkexec não pôde ser iniciado"};
  const pid_t pid = posix::spawnProgram(posix::elevationCommand(exe, args),
                                        currentEnvironment(), pipe[0]);
  ::close(pipe[0]);
  if (pid < 0) {
    ::close(pipe[1]);
    return Failure{"o pkexec não pôde ser iniciado"};
  }
  // Far less than a pipe holds: written whole at once, read by the new program when it starts.
  const std::string text =
      posix::handOverText(secretText, [](const char* name) { return std::getenv(name); });
  (void)!::write(pipe[1], text.data(), text.size());
  ::close(pipe[1]);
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

void receiveHandOver() {
  const auto text = readAll(0, handOverLimit);
  const auto handed = text ? posix::readHandOver(*text) : std::nullopt;
  if (!handed) return;
  secret = handed->secret;
  for (const auto& [name, value] : handed->settings) ::setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> handedSecret(const std::string&) { return std::exchange(secret, {}); }

}  // namespace platform
