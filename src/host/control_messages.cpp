#include "host/control_messages.hpp"

#include "base/json_fields.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace control {
namespace {

constexpr std::size_t pasteLimit = 1048576;  // pasted text must stay under 1 MiB of UTF-8

double number(const nlohmann::json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Truncated toward zero to a signed 32-bit integer. A value beyond that range (the network may
// send 1e300) saturates instead of being undefined.
std::int32_t int32(double v) {
  v = std::trunc(v);
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

PointerButton pointerButton(const nlohmann::json& m, bool down) {
  return {number(m, "x"), number(m, "y"), int32(number(m, "b")), down};
}

std::optional<Message> key(const nlohmann::json& m, bool down) {
  const double vk = std::trunc(number(m, "vk"));
  if (vk < 1 || vk > 255) return std::nullopt;
  return Key{static_cast<int>(vk), boolField(m, "ext"), down};
}

std::optional<Message> paste(const nlohmann::json& m) {
  std::string t = textField(m, "text");
  if (t.empty() || t.size() >= pasteLimit) return std::nullopt;
  return Paste{std::move(t)};
}

// A byte count: below 0 (or not a number) is 0, beyond 2^53 the double's own precision.
std::uint64_t count(double v) {
  v = std::trunc(v);
  return v > 0 ? static_cast<std::uint64_t>(std::min(v, 9007199254740992.0)) : 0;
}

}  // namespace

std::optional<Message> decodeControl(std::string_view payload) {
  const auto m = nlohmann::json::parse(payload, nullptr, false);
  if (!m.is_object()) return std::nullopt;
  const std::string t = textField(m, "t");
  if (t == in::pointerMove) return PointerMove{number(m, "x"), number(m, "y")};
  if (t == in::buttonDown) return pointerButton(m, true);
  if (t == in::buttonUp) return pointerButton(m, false);
  if (t == in::wheel) return Wheel{int32(number(m, "dx")), int32(number(m, "dy"))};
  if (t == in::keyDown) return key(m, true);
  if (t == in::keyUp) return key(m, false);
  if (t == in::paste) return paste(m);
  if (t == in::pull) return Pull{};
  if (t == in::block) return Block{boolField(m, "on")};
  if (t == in::display) return Display{int32(number(m, "i"))};
  if (t == in::elevate) return Elevate{};
  if (t == in::refresh) return Refresh{};
  if (t == in::openReceived) return OpenReceived{};
  if (t == in::bye) return Bye{};
  if (t == in::stream) return Stream{boolField(m, "png"), boolField(m, "acks"), boolField(m, "copy")};
  if (t == in::received) return Received{count(number(m, "n"))};
  if (t == in::copyText) return CopyText{};
  if (t == in::record) return Record{boolField(m, "on")};
  if (t == in::stopPull) return StopPull{};
  if (t == in::secureAttention) return SecureAttention{};
  return std::nullopt;
}

}  // namespace control
