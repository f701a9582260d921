#pragma once
// The code both screens of a session show, so the two people can tell that nobody sits between
// them. Each side's DTLS certificate is named by an "a=fingerprint" line of its session
// description; a relay in the middle would have to show each side a certificate of its own, and
// the two screens would then compute their codes from different pairs.
#include <string>
#include <string_view>

// Six decimal digits shown as "123 456", from every fingerprint line of the two descriptions
// actually applied (either order: the lines are normalised, deduplicated and sorted). The page
// computes the same from its side (ui/verification.js). Empty when a description holds none.
std::string verificationCode(std::string_view localSdp, std::string_view remoteSdp);
