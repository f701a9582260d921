// config-writer DIR ROUNDS: saves record 0 to DIR/config.json, then ROUNDS times a child process
// saves the next records through writeConfigFile, as saveCfg does, one after another, and is
// killed with SIGKILL at a random moment: after 0, 1 or 2 saves have returned, somewhere within
// the time one save takes on this disk (measured as the run goes), so the kill lands anywhere in
// a save (writing, syncing, renaming) whether the disk is fast or slow. After each kill one line of
// JSON goes to standard output: {"first":F,"acked":N,"file":TEXT}, F being the round's first
// record, N the last whose save had returned (0: none) and TEXT config.json as the kill left it. Record n has the name "gravação n", setupVer n and n % 7
// devices, so a record differs in length from its neighbours and a cut one cannot pass for another.
// Records are numbered on across rounds, so the one a round finds is older than any it writes.
#include "core/config.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

Config record(long n) {
  Config cfg;
  cfg.ID = "123456789";
  cfg.Secret = std::string(64, 'a');
  cfg.Name = "gravação " + std::to_string(n);
  cfg.SetupVer = static_cast<int>(n);
  cfg.Devices.emplace();
  for (long d = 0; d < n % 7; ++d)
    cfg.Devices->push_back(Device{std::to_string(100000000 + d), "aparelho " + std::to_string(d), n, ""});
  return cfg;
}

// The child: saves record first, first+1, ... and writes each number to `out` once saved.
[[noreturn]] void saveForever(const std::string& dir, long first, int out) {
  for (long n = first;; ++n) {
    if (!writeConfigFile(dir, record(n))) _exit(1);
    if (write(out, &n, sizeof n) != sizeof n) _exit(1);
  }
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: config-writer PASTA RODADAS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long rounds = std::stol(argv[2]);
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> savesFirst(0, 2);
  using Clock = std::chrono::steady_clock;
  auto started = Clock::now();
  if (!writeConfigFile(dir, record(0))) return 1;
  auto saveTime = Clock::now() - started;
  long next = 1;
  for (long round = 0; round < rounds; ++round) {
    int acks[2];
    if (pipe(acks) != 0) return 1;
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      close(acks[0]);
      saveForever(dir, next, acks[1]);
    }
    close(acks[1]);
    long acked = 0, n;
    started = Clock::now();
    const int waitFor = savesFirst(random);
    for (int i = 0; i < waitFor && read(acks[0], &n, sizeof n) == sizeof n; ++i) acked = n;
    if (waitFor > 0) saveTime = (Clock::now() - started) / waitFor;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count();
    usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, us)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (read(acks[0], &n, sizeof n) == sizeof n) acked = n;
    close(acks[0]);
    if (!WIFSIGNALED(status)) {
      std::fprintf(stderr, "config-writer: a gravação falhou\n");
      return 1;
    }
    const std::string text = readAll(dir + "/config.json");
    std::puts(nlohmann::json{{"first", next}, {"acked", acked}, {"file", text}}
                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  .c_str());
    next = std::max(next, acked + 1) + 1;  // past the one that may have been in flight
  }
  return 0;
}
