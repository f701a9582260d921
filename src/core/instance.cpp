#include "core/instance.hpp"

#include "net/http_client.hpp"
#include "platform/platform.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

std::string runtimeJSON(int port, const std::string& token) {
  return "{\"Port\":" + std::to_string(port) + ",\"Token\":" + nlohmann::json(token).dump() + "}";
}

bool findRunningInstance(const std::string& dir, const std::string& elevatedFor) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (;;) {
    auto text = platform::readFile(dir + "/runtime.json");
    if (!text) return false;
    auto rt = nlohmann::json::parse(*text, nullptr, false);
    if (!rt.is_object() || !rt.contains("Port") || !rt["Port"].is_number_integer() ||
        !rt.contains("Token") || !rt["Token"].is_string())
      return false;
    std::string url = "http://127.0.0.1:" + std::to_string(rt["Port"].get<long long>()) + "/" +
                      rt["Token"].get<std::string>() + "/api/ping";
    if (elevatedFor.empty()) url += "?open=1";
    if (!net::probe(url, 1000).ok()) return false;  // nothing answers: a stale file
    if (elevatedFor.empty()) return true;
    if (std::chrono::steady_clock::now() > deadline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}
