#pragma once
// The program's icon and the names made from it: its copy on disk, which desktops read, and the
// window identity, which changes with the icon so that a new icon is never hidden behind a
// desktop's cached one.
#include <string>
#include <string_view>

// The icon file's bytes, embedded with the interface's pictures.
std::string_view iconBytes();
// CRC-32 of those bytes as eight lower-case hexadecimal digits.
std::string iconFingerprint();
// The icon copy "icone-<fingerprint>" in the per-user application-data folder's "BrevantoRemote"
// (which does not follow SLV_HOME): written when missing, reused unchanged when present. Empty
// when it is missing and cannot be written.
std::string iconFile();
// "Brevanto.AcessoRemoto.<edition>.<fingerprint>".
std::string windowIdentity();
