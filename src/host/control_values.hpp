#pragma once
// How members of a viewer's control message are read: a member of the wrong JSON type, or a
// missing one, counts as 0, false or the empty string; numbers are doubles, truncated toward zero
// where an integer is needed.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace control {

inline double number(const nlohmann::json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_number() ? it->get<double>() : 0.0;
}

inline bool boolean(const nlohmann::json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_boolean() && it->get<bool>();
}

inline std::string text(const nlohmann::json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Truncated toward zero to a signed 32-bit integer. A value beyond that range (the network may
// send 1e300) saturates instead of being undefined.
inline std::int32_t int32(double v) {
  v = std::trunc(v);
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace control
