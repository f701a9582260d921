#include "rtc/sdp_filter.hpp"

#include <cctype>

namespace rtc {
namespace {

bool endsWithLocal(std::string_view host) {
  constexpr std::string_view suffix = ".local";
  if (host.size() <= suffix.size()) return false;
  std::string_view tail = host.substr(host.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); i++)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
  return true;
}

// "a=candidate:<foundation> <component> <transport> <priority> <address> <port> typ ..."
bool isMdnsCandidate(std::string_view line) {
  constexpr std::string_view prefix = "a=candidate:";
  if (line.substr(0, prefix.size()) != prefix) return false;
  std::string_view rest = line.substr(prefix.size());
  for (int field = 0; field < 4; field++) {
    size_t space = rest.find(' ');
    if (space == std::string_view::npos) return false;
    rest = rest.substr(space + 1);
  }
  size_t end = rest.find_first_of(" \r");
  return endsWithLocal(rest.substr(0, end));
}

}  // namespace

std::string stripMdnsCandidates(std::string_view sdp) {
  std::string out;
  out.reserve(sdp.size());
  while (!sdp.empty()) {
    size_t nl = sdp.find('\n');
    size_t len = nl == std::string_view::npos ? sdp.size() : nl + 1;
    std::string_view line = sdp.substr(0, len);
    if (!isMdnsCandidate(line)) out.append(line);
    sdp.remove_prefix(len);
  }
  return out;
}

}  // namespace rtc
