#pragma once
#include <string>
#include <string_view>

// White space as the configuration and the endpoints trim it: ASCII spaces, tabs and line breaks.
inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string trimSpace(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Nine ASCII digits, the first not zero: the form of every identity.
inline bool isIdentity(std::string_view s) {
  if (s.size() != 9 || s[0] < '1' || s[0] > '9') return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Nine characters become three groups of three separated by spaces; other lengths stay as they are.
inline std::string fmtId(std::string_view id) {
  if (id.size() != 9) return std::string(id);
  return std::string(id.substr(0, 3)) + " " + std::string(id.substr(3, 3)) + " " +
         std::string(id.substr(6, 3));
}
