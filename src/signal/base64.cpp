#include "signal/base64.hpp"

#include <openssl/evp.h>

namespace {

bool inAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Number of '=' at the end when `text` is padded base64 in the standard alphabet with nothing
// else in it; -1 otherwise. EVP_DecodeBlock alone is not strict enough: it skips leading and
// trailing blanks and decodes '=' as zero bits, so the shape is checked here first.
int paddingOf(const std::string& text) {
  if (text.size() % 4 != 0) return -1;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  for (std::size_t i = 0; i + pad < text.size(); ++i)
    if (!inAlphabet(text[i])) return -1;
  return static_cast<int>(pad);
}

}  // namespace

std::string base64Encode(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
  int pad = paddingOf(text);
  if (pad < 0) return std::nullopt;
  if (text.empty()) return std::string();
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes; they are not part of the message.
  out.resize(static_cast<std::size_t>(n - pad));
  return out;
}
