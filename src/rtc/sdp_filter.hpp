#pragma once

#include <string>
#include <string_view>

namespace rtc {

// Removes the "a=candidate:" lines whose address is an mDNS name ("<uuid>.local"). The stack cannot
// resolve those: it asks the system's DNS server (a query that leaves the machine) and keeps a
// resolver thread per connection. The connection forms without them from the browser's own checks
// (peer-reflexive candidates). Every other line is kept byte for byte, line endings included.
std::string stripMdnsCandidates(std::string_view sdp);

}  // namespace rtc
