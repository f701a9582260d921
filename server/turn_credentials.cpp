#include "turn_credentials.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>
#include <sstream>

namespace signalserver {
namespace {

constexpr std::int64_t hour = 3600;

std::string base64(const unsigned char* data, std::size_t size) {
  std::string out(4 * ((size + 2) / 3), '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

TurnCredentials::TurnCredentials(std::string url, std::string secret)
    : url_(std::move(url)), secret_(std::move(secret)) {}

Result<TurnCredentials> TurnCredentials::fromFile(std::string url, const std::string& secretFile) {
  using R = Result<TurnCredentials>;
  std::ifstream in(secretFile, std::ios::binary);
  if (!in) return R::failure("segredo do TURN: não foi possível ler " + secretFile);
  std::stringstream text;
  text << in.rdbuf();
  std::string secret = text.str();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!secret.empty() && blank(secret.back())) secret.pop_back();
  std::size_t start = 0;
  while (start < secret.size() && blank(secret[start])) ++start;
  secret.erase(0, start);
  if (secret.empty()) return R::failure("segredo do TURN: " + secretFile + " está vazio");
  return TurnCredentials(std::move(url), std::move(secret));
}

std::int64_t TurnCredentials::expiryFor(std::int64_t unixNow) {
  return (unixNow / hour + 2) * hour;
}

nlohmann::json TurnCredentials::issue(const std::string& identity, std::int64_t unixNow) const {
  std::string user = std::to_string(expiryFor(unixNow)) + ":" + identity;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macSize = 0;
  HMAC(EVP_sha1(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(user.data()), user.size(), mac, &macSize);
  return nlohmann::json{{"urls", nlohmann::json::array({url_})},
                        {"username", user},
                        {"credential", base64(mac, macSize)}};
}

}  // namespace signalserver
