#pragma once
// The one interface to the operating system. Everything that needs an OS header lives behind it,
// in platform/linux (X11/XDG) or platform/windows (Win32).
#include <cstdio>
#include <optional>
#include <string>

namespace platform {

// Once at program initialisation, before any other thread: DPI awareness on Windows, Xlib's
// threading and error handling on Linux.
void init();

// Files and folders. Modes are applied where the system keeps them.
bool makeDirs(const std::string& dir, int mode);
std::FILE* openTruncated(const std::string& path, int mode);
std::optional<std::string> readFile(const std::string& path);
// Writes the whole file (created or truncated with `mode`) and flushes it to disk.
bool writeFileSynced(const std::string& path, const std::string& bytes, int mode);
bool renameFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);

// Places and names.
std::string appDataDir();      // per-user application data; empty when unknown
std::string tempDir();         // the system's temporary folder
std::string executablePath();  // empty when unknown
std::string hostName();        // empty when it cannot be read
bool isElevated();             // the process runs with administrator rights
void nameThisThread(const std::string& name);

// Log-on start entry and installed copy.
bool getAutostart();
void setAutostart(bool on);
// Copies the running executable to its installed place and, when asked, makes the desktop
// shortcut. Returns an error text, or nothing on success.
std::optional<std::string> install(bool shortcut);

// A topmost yes/no question that closes itself after 50 s with "no" as the default button.
struct Answer {
  bool answered = false;
  bool yes = false;
};
Answer nativeAsk(const std::string& title, const std::string& text);

}  // namespace platform
