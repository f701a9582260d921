// An emulated link between this network namespace and another one, for tests and benchmarks that
// need the links people have (a few megabits, tens of milliseconds, some loss) rather than
// loopback. Two TUN devices, one here and one in the other namespace, and this process between
// them: what one side sends leaves the other side's device after the direction's queue, rate,
// delay and loss (link_queue.hpp). The kernel's netem would do this, but these machines lack it.
//
//   link-emulator --peer /proc/PID/ns/net --here lnk0 --there lnk1
//                 --up-kbit 4000 --down-kbit 4000 --rtt-ms 40 --loss 0.01 --queue-ms 100 [--seed N]
//
// "up" is from the peer's side to this one (the peer being the computer whose uplink it is).
// Prints "ready" once both devices exist; addressing them is the caller's. Runs until killed.
#include "link_queue.hpp"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

int openTun(const std::string& name) {
  const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &ifr) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A device made while this thread is in `ns` stays in that namespace.
int openTunIn(const std::string& ns, const std::string& name) {
  const int self = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  const int there = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
  int fd = -1;
  if (self >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0) {
    fd = openTun(name);
    if (setns(self, CLONE_NEWNET) != 0) std::abort();
  }
  if (self >= 0) close(self);
  if (there >= 0) close(there);
  return fd;
}

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opt{
      {"--here", "lnk0"}, {"--there", "lnk1"}, {"--up-kbit", "0"},    {"--down-kbit", "0"},
      {"--rtt-ms", "0"},  {"--loss", "0"},     {"--queue-ms", "100"}, {"--seed", "1"}};
  for (int i = 1; i + 1 < argc; i += 2) opt[argv[i]] = argv[i + 1];
  if (!opt.count("--peer")) {
    std::fprintf(stderr, "link-emulator: --peer /proc/PID/ns/net is needed\n");
    return 2;
  }
  const auto profile = [&](const char* rate) {
    LinkProfile p;
    p.bitsPerSecond = std::atof(opt[rate].c_str()) * 1000;
    p.delayUs = static_cast<std::int64_t>(std::atof(opt["--rtt-ms"].c_str()) * 500);
    p.loss = std::atof(opt["--loss"].c_str());
    // The router holds this long of sending at the link's rate, and at least a few packets.
    if (p.bitsPerSecond > 0)
      p.queueBytes = std::max<std::size_t>(
          static_cast<std::size_t>(p.bitsPerSecond / 8 * std::atof(opt["--queue-ms"].c_str()) /
                                   1000),
          16 * 1500);
    return p;
  };
  std::mt19937_64 rng(std::strtoull(opt["--seed"].c_str(), nullptr, 10));
  std::uniform_real_distribution<double> unit(0, 1);
  const auto random = [&] { return unit(rng); };

  const int here = openTun(opt["--here"]);
  const int there = openTunIn(opt["--peer"], opt["--there"]);
  if (here < 0 || there < 0) {
    std::perror("link-emulator: TUN");
    return 1;
  }
  // up: from there to here; down: from here to there.
  LinkQueue up(profile("--up-kbit"), random), down(profile("--down-kbit"), random);
  std::printf("ready\n");
  std::fflush(stdout);

  std::string buf(65536, '\0');
  for (;;) {
    const std::int64_t now = nowUs();
    std::int64_t next = -1;
    for (const LinkQueue* q : {&up, &down})
      if (const auto at = q->nextArrival(); at >= 0 && (next < 0 || at < next)) next = at;
    const int wait =
        next < 0 ? 1000 : static_cast<int>(std::max<std::int64_t>(0, (next - now + 999) / 1000));
    pollfd fds[2] = {{here, POLLIN, 0}, {there, POLLIN, 0}};
    if (poll(fds, 2, wait) < 0 && errno != EINTR) return 1;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      for (;;) {
        const ssize_t n = read(fds[i].fd, buf.data(), buf.size());
        if (n <= 0) break;
        (i == 0 ? down : up).offer(std::string(buf.data(), static_cast<std::size_t>(n)), nowUs());
      }
    }
    const std::int64_t t = nowUs();
    up.arrive(t, [&](const std::string& p) { (void)!write(here, p.data(), p.size()); });
    down.arrive(t, [&](const std::string& p) { (void)!write(there, p.data(), p.size()); });
  }
}
