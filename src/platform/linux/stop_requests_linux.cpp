// Stop signals are taken by one thread with sigwait rather than by a handler: the quit path locks
// mutexes, logs and sleeps, none of which a signal handler may do. Every other thread has them
// blocked, so none of them is interrupted in the middle of a call.
#include "platform/linux/stop_requests.hpp"
#include "platform/platform.hpp"

#include <pthread.h>

#include <thread>

namespace platform {

namespace posix {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void holdBackStopSignals() {
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace posix

void watchStopRequests(std::function<void()> onStop) {
  std::thread([onStop = std::move(onStop)] {
    nameThisThread("sinais");
    const sigset_t set = posix::stopSignals();
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0) onStop();
    }
  }).detach();
}

}  // namespace platform
