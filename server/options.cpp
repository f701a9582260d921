#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "client_address.hpp"

namespace signalserver {
namespace {

template <class T>
bool parseNumber(const std::string& s, T& out, T min, T max) {
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
  out = v;
  return true;
}

// "host:port" or "[v6 address]:port".
bool parseListen(const std::string& s, Options& o) {
  auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = s.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  unsigned short port = 0;
  if (!parseNumber<unsigned short>(s.substr(colon + 1), port, 0, 65535)) return false;
  o.host = host;
  o.port = port;
  return true;
}

}  // namespace

std::string usage() {
  return "uso: brevanto-signal [opções]\n"
         "  --listen HOST:PORTA       endereço de escuta (padrão 127.0.0.1:8780; porta 0 escolhe "
         "uma livre)\n"
         "  --db CAMINHO              arquivo SQLite das contas (padrão brevanto-signal.db na "
         "pasta atual),\n"
         "                            ou postgresql://… para vários servidores num só banco\n"
         "  --tls-cert ARQUIVO        certificado PEM: serve HTTPS (exige --tls-key)\n"
         "  --tls-key ARQUIVO         chave privada PEM do certificado\n"
         "  --turn-url turn:HOST:PORTA  relay TURN entregue aos dispositivos registrados (exige "
         "--turn-secret-file)\n"
         "  --turn-secret-file ARQUIVO  segredo compartilhado com o relay (use-auth-secret do "
         "coturn)\n"
         "  --register-limit N        registros por minuto por endereço (padrão 30; 0 desliga o "
         "limite)\n"
         "  --send-limit N            mensagens enviadas por minuto por conta (padrão 300; 0 "
         "desliga)\n"
         "  --status-limit N          consultas de status por minuto por conta (padrão 60; 0 "
         "desliga)\n"
         "  --max-conns N             conexões abertas ao mesmo tempo (padrão 1024)\n"
         "  --max-conns-per-address N  conexões abertas ao mesmo tempo por endereço (padrão 256)\n"
         "  --trust-proxy FAIXAS      proxies (ex.: 127.0.0.1,10.0.0.0/8) cujo X-Real-IP ou\n"
         "                            X-Forwarded-For diz o endereço do cliente\n"
         "  --threads N               threads de atendimento (padrão 2)\n"
         "  --hold N                  segundos que uma consulta pode ficar aberta à espera de "
         "mensagens (padrão 25; 0 responde sempre na hora)\n"
         "  --help                    mostra esta ajuda\n";
}

Result<Options> parseOptions(const std::vector<std::string>& args) {
  using R = Result<Options>;
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i], value;
    bool inlineValue = false;
    if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      inlineValue = true;
    }
    if (flag == "--help" || flag == "-h") {
      o.help = true;
      continue;
    }
    static const char* const known[] = {
        "--listen",       "--db",           "--tls-cert",  "--tls-key",
        "--register-limit", "--send-limit", "--status-limit", "--max-conns",
        "--max-conns-per-address", "--trust-proxy", "--threads", "--turn-url",
        "--turn-secret-file", "--hold"};
    if (std::find(std::begin(known), std::end(known), flag) == std::end(known))
      return R::failure("opção desconhecida: " + flag);
    if (!inlineValue) {
      if (i + 1 >= args.size()) return R::failure("falta o valor de " + flag);
      value = args[++i];
    }
    bool good = true;
    if (flag == "--listen")
      good = parseListen(value, o);
    else if (flag == "--db")
      good = !(o.db = value).empty();
    else if (flag == "--tls-cert")
      good = !(o.tlsCert = value).empty();
    else if (flag == "--tls-key")
      good = !(o.tlsKey = value).empty();
    else if (flag == "--turn-url")
      good = (value.rfind("turn:", 0) == 0 || value.rfind("turns:", 0) == 0) &&
             !(o.turnUrl = value).empty();
    else if (flag == "--turn-secret-file")
      good = !(o.turnSecretFile = value).empty();
    else if (flag == "--register-limit")
      good = parseNumber<unsigned>(value, o.registerPerMinute, 0, 1000000);
    else if (flag == "--send-limit")
      good = parseNumber<unsigned>(value, o.sendPerMinute, 0, 1000000);
    else if (flag == "--status-limit")
      good = parseNumber<unsigned>(value, o.statusPerMinute, 0, 1000000);
    else if (flag == "--max-conns")
      good = parseNumber<std::size_t>(value, o.maxConnections, 1, 1000000);
    else if (flag == "--max-conns-per-address")
      good = parseNumber<std::size_t>(value, o.maxConnectionsPerAddress, 1, 1000000);
    else if (flag == "--hold")
      good = parseNumber<unsigned>(value, o.holdSeconds, 0, 60);
    else if (flag == "--trust-proxy")
      good = TrustedProxies::parse(value) && !(o.trustProxy = value).empty();
    else  // --threads
      good = parseNumber<unsigned>(value, o.threads, 1, 256);
    if (!good) return R::failure("valor inválido para " + flag + ": " + value);
  }
  if (o.tlsCert.empty() != o.tlsKey.empty()) return R::failure("--tls-cert e --tls-key vão juntos");
  if (o.turnUrl.empty() != o.turnSecretFile.empty())
    return R::failure("--turn-url e --turn-secret-file vão juntos");
  return o;
}

}  // namespace signalserver
