#pragma once
#include <string>
#include <vector>

// Fixed when the executable is built; edition_cliente.cpp or edition_suporte.cpp defines it.
extern const std::string edition;

inline bool isSupport() { return edition == "suporte"; }

// The executable's name, the installed copy's too, without the system's file ending (".exe" on
// Windows, which the platform layer adds).
inline std::string programFile() {
  return isSupport() ? "BrevantoRemote-Suporte" : "BrevantoRemote-Cliente";
}

inline constexpr const char* version = "1.0.0";
// The version as it stands in the executable's bytes, found there by an elevation that checks the
// packaged copy is this version. Keep it in step with `version`.
inline constexpr char versionMark[] = "brevanto-remote-version=1.0.0";

// Replaced at most once at start-up (loadServerURL, loadICEServers), read freely afterwards.
extern std::string serverURL;
extern std::vector<std::string> iceServers;
