#include "xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

bool Xvfb::start(const std::string& screen) { return launch("Xvfb", {"-screen", "0", screen}); }

bool Xvfb::startNested(const std::string& screen) {
  return launch("Xnest", {"-geometry", screen + "+0+0", "-bw", "0"});
}

bool Xvfb::launch(const char* server, const std::vector<std::string>& screenArgs) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  // -noreset: the server keeps its state (monitors set by a test) when a client disconnects.
  std::vector<std::string> args = {server,     "-displayfd", std::to_string(fds[1]),
                                   "-noreset", "-nolisten",  "tcp"};
  args.insert(args.end(), screenArgs.begin(), screenArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  owner_ = getpid();
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    close(fds[0]);
    // The server ends with the thread that started it, even when the test process is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execvp(server, argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

Xvfb::~Xvfb() {
  if (pid_ <= 0 || getpid() != owner_) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

const Xvfb& sharedXvfb() {
  // Never destroyed: threads of the code under test keep their connections to the end, and
  // stopping the server under them would end the process with an X I/O error. The server goes
  // when the process does (PR_SET_PDEATHSIG).
  static Xvfb* server = [] {
    auto* s = new Xvfb;
    s->start();
    return s;
  }();
  return *server;
}
