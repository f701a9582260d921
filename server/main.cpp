// brevanto-signal: the signalling server that Acesso Remoto installations register with, poll and
// relay their connection messages through.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <sys/resource.h>

#include <iostream>
#include <thread>
#include <vector>

#include "api_routes.hpp"
#include "backend.hpp"
#include "http_server.hpp"
#include "log.hpp"
#include "options.hpp"
#include "rate_limiter.hpp"
#include "signal_service.hpp"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace signalserver;

namespace {

Result<tcp::endpoint> resolve(const Options& o) {
  boost::system::error_code ec;
  auto address = asio::ip::make_address(o.host, ec);
  if (!ec) return tcp::endpoint(address, o.port);
  asio::io_context io;
  tcp::resolver resolver(io);
  auto found = resolver.resolve(o.host, std::to_string(o.port), ec);
  if (ec || found.empty())
    return Result<tcp::endpoint>::failure("endereço " + o.host + ": " + ec.message());
  return found.begin()->endpoint();
}

Result<std::unique_ptr<asio::ssl::context>> tlsContext(const Options& o) {
  using R = Result<std::unique_ptr<asio::ssl::context>>;
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  boost::system::error_code ec;
  ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use,
                   ec);
  if (!ec) ctx->use_certificate_chain_file(o.tlsCert, ec);
  if (ec) return R::failure("certificado " + o.tlsCert + ": " + ec.message());
  ctx->use_private_key_file(o.tlsKey, asio::ssl::context::pem, ec);
  if (ec) return R::failure("chave " + o.tlsKey + ": " + ec.message());
  return R(std::move(ctx));
}

std::string showEndpoint(const tcp::endpoint& e) {
  std::string host = e.address().to_string();
  if (e.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(e.port());
}

// What the timer thread keeps tidy.
struct Sweeping {
  Relay& relay;
  SignalService& service;
  std::vector<RateLimiter*> limiters;
};

// Expired messages, stale presence and full rate-limit buckets would otherwise stay until their
// owner came back; batched presence goes out once a second. Accounts never polled are few (a poll
// follows a program's registration at once) and indexed apart, so deleting the expired ones costs
// next to nothing and can run with every sweep.
void tickEverySecond(asio::steady_timer& timer, Sweeping& s, int tick = 0) {
  timer.expires_after(std::chrono::seconds(1));
  timer.async_wait([&, tick](boost::system::error_code ec) {
    if (ec) return;
    s.relay.flush(Clock::now());
    if (tick % 5 == 4) {
      s.relay.sweep(Clock::now());
      s.service.pollWaits().sweep();
      for (RateLimiter* l : s.limiters) l->sweep(Clock::now());
      s.service.expireAccounts();
    }
    tickEverySecond(timer, s, tick + 1);
  });
}

int fail(const std::string& text) {
  logLine(text);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::cerr << "brevanto-signal: " << options.error() << "\n" << usage();
    return 2;
  }
  const Options& o = *options;
  if (o.help) {
    std::cout << usage();
    return 0;
  }

  auto endpoint = resolve(o);
  if (!endpoint) return fail(endpoint.error());
  std::unique_ptr<asio::ssl::context> tls;
  if (!o.tlsCert.empty()) {
    auto ctx = tlsContext(o);
    if (!ctx) return fail(ctx.error());
    tls = std::move(*ctx);
  }
  // One database connection per request thread, and one for the timers.
  auto backend = openBackend(o.db, o.threads + 1);
  if (!backend) return fail(backend.error());

  RateLimiter registerLimit(o.registerPerMinute), sendLimit(o.sendPerMinute),
      statusLimit(o.statusPerMinute);
  SignalService service(*backend->accounts, *backend->relay, registerLimit);
  service.limitPerAccount(sendLimit, statusLimit);
  service.holdPolls(std::chrono::seconds(o.holdSeconds));
  if (!o.turnUrl.empty()) {
    auto turn = TurnCredentials::fromFile(o.turnUrl, o.turnSecretFile);
    if (!turn) return fail(turn.error());
    service.offerTurn(std::move(*turn));
  }
  // Held polls keep a connection open per waiting device: allow as many descriptors as the
  // system lets this process have, for the connection cap to be the limit that counts.
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  asio::io_context io(static_cast<int>(o.threads));
  HttpServer::Settings settings{*endpoint, tls.get(), o.maxConnections,
                                o.maxConnectionsPerAddress, {}};
  if (!o.trustProxy.empty()) settings.trustedProxies = *TrustedProxies::parse(o.trustProxy);
  auto server = HttpServer::listen(io, settings, apiRoutes(service));
  if (!server) return fail("escuta em " + showEndpoint(*endpoint) + ": " + server.error());
  (*server)->start();

  std::cout << "brevanto-signal: ouvindo em " << showEndpoint((*server)->local())
            << (tls ? " (https)" : " (http)") << std::endl;

  // The timers have a thread of their own: a flush or a sweep waits on the database (a batch of
  // thousands of presence rows, row locks another node holds), and must not hold a request thread
  // meanwhile. It uses the connection the pool keeps beyond one per request thread.
  asio::io_context timers(1);
  asio::steady_timer ticker(timers);
  Sweeping sweeping{*backend->relay, service, {&registerLimit, &sendLimit, &statusLimit}};
  tickEverySecond(ticker, sweeping);
  std::thread timerThread([&timers] { timers.run(); });

  asio::signal_set stopSignals(io, SIGINT, SIGTERM);
  stopSignals.async_wait([&](boost::system::error_code, int) {
    io.stop();
    timers.stop();
  });
  std::vector<std::thread> workers;
  for (unsigned i = 1; i < o.threads; ++i) workers.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& t : workers) t.join();
  timerThread.join();
  return 0;
}
