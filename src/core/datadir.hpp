#pragma once
#include <string>

// SLV_HOME when set and not empty, else <application-data folder>/BrevantoRemote, else
// <temporary folder>/BrevantoRemote. Does not create anything.
std::string resolveDataDir();

// When SLV_HOME is empty and `dir` does not exist, copies config.json of the former product folder
// ("SolvendarRemote" beside `dir`) into a new `dir`, byte for byte. Nothing else is copied.
void migrateFormerData(const std::string& dir);
