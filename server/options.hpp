#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "limits.hpp"
#include "result.hpp"

namespace signalserver {

struct Options {
  std::string host = "127.0.0.1";
  unsigned short port = 8780;
  std::string db = "brevanto-signal.db";
  std::string tlsCert;
  std::string tlsKey;
  std::string turnUrl;
  std::string turnSecretFile;
  unsigned registerPerMinute = defaultRegisterPerMinute;
  unsigned sendPerMinute = defaultSendPerMinute;
  unsigned statusPerMinute = defaultStatusPerMinute;
  std::size_t maxConnections = 1024;
  std::size_t maxConnectionsPerAddress = 256;
  std::string trustProxy;  // address ranges, checked by TrustedProxies::parse
  unsigned threads = 2;
  unsigned holdSeconds = 25;  // how long a poll may be held open (0: never)
  bool help = false;
};

// Accepts "--flag value" and "--flag=value".
Result<Options> parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace signalserver
