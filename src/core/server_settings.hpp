#pragma once
#include <string>
#include <vector>

// SLV_SERVER when set and not empty (taken unchanged); else servidor.txt beside the executable
// when its trimmed text begins with "http"; else the built-in URL stays.
void loadServerURL();

// SLV_ICE, when defined even empty, replaces the ICE list: split at runs of white space.
void loadICEServers();

// The rules above as pure functions, for the start-up steps and their tests.
bool serverFileApplies(const std::string& text, std::string& url);
std::vector<std::string> splitFields(const std::string& text);
