// The program's side of an input block on X11: it starts the guardian (input_guard_x11.cpp),
// holds its end of their socket for as long as the block lasts, and closes it to release.
#include "platform/input_block.hpp"
#include "platform/linux/x11_backend.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// The guardian takes the devices within one round trip per device; a server that has not
// answered in this long is not going to.
constexpr int startLimitMs = 10000;
constexpr auto releaseLimit = std::chrono::seconds(5);

class Guardian {
 public:
  ~Guardian() { stop(); }

  bool running() const { return pid_ > 0; }

  // A guardian that ended by itself (the release combination) is cleared away, its callback done.
  bool ended() const {
    return running() && finished_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  Result<> start(std::function<void()> releasedLocally) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
      return Failure{"sem canal para o guardião"};
    // The guardian finds its end at descriptor 3; dup2 onto itself would keep close-on-exec.
    if (sv[1] == 3) {
      int moved = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 4);
      ::close(sv[1]);
      sv[1] = moved;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 3);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // A session of its own: Ctrl+C in the program's terminal, or a signal to its process group,
    // must not end the guardian before it gives the devices back.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    // The running executable even when its file was replaced or removed since it started.
    char exe[] = "/proc/self/exe";
    std::string mode = inputBlockGuardArg;
    char fd[] = "3";
    char* argv[] = {exe, mode.data(), fd, nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe, &fa, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    if (rc != 0) {
      ::close(sv[0]);
      return Failure{"o guardião do bloqueio não iniciou"};
    }
    std::string reply;
    pollfd p{sv[0], POLLIN, 0};
    while (reply.empty() || reply[0] == '-') {
      const int ready = ::poll(&p, 1, startLimitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buf[256];
      ssize_t n = ::read(sv[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      reply.append(buf, static_cast<std::size_t>(n));
    }
    if (reply.empty() || reply[0] != '+') {
      ::close(sv[0]);  // a guardian still starting gives back what it took, then ends
      ::waitpid(pid, nullptr, 0);
      return Failure{reply.size() > 1 ? reply.substr(1) : "o guardião do bloqueio não respondeu"};
    }
    pid_ = pid;
    sock_ = sv[0];
    std::promise<void> done;
    finished_ = done.get_future();
    // Reaps the guardian when it ends, so that it never lingers as a zombie, and tells of a
    // release by the local user.
    watcher_ = std::thread([pid, sock = sv[0], done = std::move(done), releasedLocally]() mutable {
      bool local = false;
      for (;;) {
        char c;
        ssize_t n = ::read(sock, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        local = local || c == 'k';
      }
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      done.set_value();
      if (local && releasedLocally) releasedLocally();
    });
    return {};
  }

  // Releases the block and waits until the devices are back.
  void stop() {
    if (!running()) return;
    ::shutdown(sock_, SHUT_WR);
    // Only a server that stopped answering holds the guardian up; it is not waited for forever.
    if (finished_.wait_for(releaseLimit) != std::future_status::ready) ::kill(pid_, SIGKILL);
    watcher_.join();
    ::close(sock_);
    pid_ = -1;
    sock_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int sock_ = -1;
  std::thread watcher_;
  std::future<void> finished_;
};

// Only the input worker blocks and releases.
thread_local Guardian guardian;

}  // namespace

Result<> x11::blockInput(bool on, std::function<void()> releasedLocally) {
  if (!on || guardian.ended()) guardian.stop();
  if (!on || guardian.running()) return {};
  return guardian.start(std::move(releasedLocally));
}

}  // namespace platform
