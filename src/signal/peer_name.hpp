#pragma once
// The name another computer gives itself, as the signalling server hands it on: text that neither
// computer checked, shown in the access prompt, the native yes/no box and the technician's page.
#include <string>
#include <string_view>

// `name` made fit to show on one line: control characters (line breaks and tabs among them) and
// bytes that are not UTF-8 become spaces, and the result is cut to at most 64 bytes, never inside
// a character. A name of many lines could otherwise push the box's own question off screen, or
// imitate it.
std::string cleanPeerName(std::string_view name);
