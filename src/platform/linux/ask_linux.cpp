// The yes/no box through xmessage. The text carries a remote computer's name, so it goes through
// standard input, never the command line, where it could be taken for a toolkit option.
#include "platform/platform.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace platform {

Answer nativeAsk(const std::string& title, const std::string& text) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  // Exit codes 101/102 for the buttons; a time-out exits 0, a closed window 1.
  std::vector<std::string> args = {"xmessage", "-title", title, "-center", "-buttons", "Sim:101,Não:102",
                                   "-default", "Não", "-timeout", "50", "-file", "-"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "xmessage", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  if (rc != 0) {
    ::close(in[1]);
    return {};
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(in[1], text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return {};
  int code = WEXITSTATUS(status);
  if (code == 101) return {true, true};
  if (code == 102) return {true, false};
  return {};
}

}  // namespace platform
