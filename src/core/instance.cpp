#include "core/instance.hpp"

#include "net/http_client.hpp"
#include "platform/desktop.hpp"
#include "platform/platform.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <thread>

std::string runtimeJSON(int port, const std::string& token) {
  return "{\"Port\":" + std::to_string(port) + ",\"Token\":" + nlohmann::json(token).dump() + "}";
}

std::optional<RuntimeFile> decodeRuntime(std::string_view text) {
  auto rt = nlohmann::json::parse(text, nullptr, false);
  if (!rt.is_object()) return std::nullopt;
  auto port = rt.find("Port");
  auto token = rt.find("Token");
  if (token == rt.end() || !token->is_string()) return std::nullopt;
  // Compared as the number it is (JSON keeps non-negative ones unsigned), so that a huge value
  // cannot wrap into a port.
  if (port == rt.end() || !port->is_number_unsigned() || port->get<std::uint64_t>() < 1 ||
      port->get<std::uint64_t>() > 65535)
    return std::nullopt;
  return RuntimeFile{port->get<int>(), token->get<std::string>()};
}

namespace {

std::string pingURL(const RuntimeFile& rt) {
  return "http://127.0.0.1:" + std::to_string(rt.port) + "/" + rt.token + "/api/ping";
}

}  // namespace

bool findRunningInstance(const std::string& dir, const std::string& elevatedFor) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  std::optional<RuntimeFile> replaced;  // the instance an elevated start takes over from
  for (;;) {
    auto text = platform::readFile(dir + "/runtime.json");
    auto rt = text ? decodeRuntime(*text) : std::nullopt;
    if (!rt) {
      // The instance being replaced removes runtime.json just before it exits, and its listener
      // holds the port until the exit: only once it stops answering is the port free for the
      // pages open on it to find this instance there.
      while (replaced && std::chrono::steady_clock::now() < deadline &&
             net::probe(pingURL(*replaced), 1000).ok())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return false;
    }
    std::string url = pingURL(*rt);
    if (elevatedFor.empty()) {
      url += "?open=1";
      platform::letRunningInstanceToFront();  // the first then shows its window in front
    }
    if (!net::probe(url, 1000).ok()) return false;  // nothing answers: a stale file
    if (elevatedFor.empty()) return true;
    if (std::chrono::steady_clock::now() > deadline) return true;
    replaced = rt;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}
