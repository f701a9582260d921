#pragma once
// Reading one field of a JSON object that came from outside: a field of the wrong type counts as
// missing, so a decoder never throws on what a peer or a page sends.
#include <nlohmann/json.hpp>

#include <string>

// A string field, or empty text when missing or not a string.
inline std::string textField(const nlohmann::json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A boolean field, or false when missing or not a boolean.
inline bool boolField(const nlohmann::json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_boolean() && it->get<bool>();
}
