#pragma once
// The code both screens of a session show, so the two people can tell that nobody sits between
// them, and the commitment that makes it hard to forge.
//
// The technician's page fixes its DTLS certificate first and sends, with its request, only a
// commitment to it: SHA-256 of its fingerprint and a random nonce. The host answers the request
// with the fingerprint of a certificate made for this session. The offer then reveals the nonce;
// the host checks it against the offer's certificate, the page checks the answer's certificate
// against the accepted one, and each side works out the code from both fingerprints and the
// nonce. Someone in the middle has to pick its own certificates before it learns what the code
// on the other side will be, so its two codes agree only by a one-in-a-million chance.
#include <string>
#include <string_view>

// The one certificate every "a=fingerprint" line of `sdp` names, as "sha-256 AB:CD:…" (hash name
// in lower case, value in upper case). Empty when there is none, or when the lines name more than
// one: the stack checks one of them, and nothing says which.
std::string sdpFingerprint(std::string_view sdp);

// A page's fingerprint from the stack's own form ("sha-256", "ab:cd:…") in the form above.
std::string normalFingerprint(std::string_view algorithm, std::string_view value);

// 64 lower-case hexadecimal characters: SHA-256 of "<fingerprint>\n<nonce>".
std::string commitment(std::string_view fingerprint, std::string_view nonce);

// A nonce as the page sends it: 32 lower-case hexadecimal characters.
bool isNonce(std::string_view s);

// Six decimal digits shown as "123 456": SHA-256 of "<viewer's fingerprint>\n<host's
// fingerprint>\n<nonce>", its first four bytes as a number, modulo one million.
std::string verificationCode(std::string_view viewerFingerprint, std::string_view hostFingerprint,
                             std::string_view nonce);

// What the computer's long-lived key signs to vouch for a session's certificate (device_key.hpp).
std::string vouchedText(std::string_view fingerprint);
