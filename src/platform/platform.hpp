#pragma once
// The one interface to the operating system. Everything that needs an OS header lives behind it,
// in platform/linux (X11/XDG) or platform/windows (Win32).
#include "base/result.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Once at program initialisation, before any other thread: DPI awareness on Windows, Xlib's
// threading and error handling and the tray icon's toolkit on Linux. On Linux it also holds back
// the stop signals (SIGINT, SIGTERM, SIGHUP) in the calling thread, so that every thread started
// later inherits that and only watchStopRequests' thread ever takes them.
void init();

// Starts the one thread that waits for the system's requests to stop the program and calls
// `onStop` there, as an ordinary call: it may lock, log and sleep. A request that comes while
// `onStop` runs waits unanswered, so a second signal cannot break the first one's quit.
void watchStopRequests(std::function<void()> onStop);

// Keeps a connection to the display server open and calls `onLost` once, on a thread of its own,
// when this or any other of the process's connections to it breaks (the X server ended, the
// session logged out). `onLost` must end the process; the thread that noticed never returns to
// its caller. Does nothing more without a display.
void watchDisplay(std::function<void()> onLost);

// Files and folders. Modes are applied where the system keeps them.
bool makeDirs(const std::string& dir, int mode);
std::FILE* openTruncated(const std::string& path, int mode);
// The whole file; nothing when it is missing or cannot be read.
std::optional<std::string> readFile(const std::string& path);
// Writes the whole file (created or truncated with `mode`) and flushes it to disk.
bool writeFileSynced(const std::string& path, const std::string& bytes, int mode);
bool renameFile(const std::string& from, const std::string& to);
// Adds `bytes` at the end of the file in one write, creating it with `mode` when missing; the
// file's size afterwards, nothing on failure. Not flushed to disk: what a killed process wrote is
// the system's to keep, and a power cut may lose the last lines. As root (an elevated restart) only
// a plain file with no other link is added to, never what a link at `path` leads to.
std::optional<std::uint64_t> appendFile(const std::string& path, const std::string& bytes,
                                        int mode);
bool removeFile(const std::string& path);

// Places and names.
std::string appDataDir();      // per-user application data; empty when unknown
std::string tempDir();         // the system's temporary folder
std::string executablePath();  // empty when unknown
std::string hostName();        // empty when it cannot be read
bool isElevated();             // the process runs with administrator rights
void nameThisThread(const std::string& name);

// Log-on start entry and installed copy. `programFile` is the edition's program name
// (programFile() in core/build.hpp), which differs per edition; installedExe adds the system's own
// file ending for programs (".exe" on Windows), without which Windows would not start the copy.
bool getAutostart();
void setAutostart(const std::string& programFile, bool on);
// Copies the running executable to its installed place and, when asked, makes the desktop
// shortcut showing `icon` (the icon copy; none when empty).
Result<> install(const std::string& programFile, bool shortcut, const std::string& icon);
// At each start after setup: writes the running executable over the installed copy when their
// bytes differ (nothing when this is the installed copy, or it cannot be read). The error is the
// failed write's.
Result<> refreshInstalledCopy(const std::string& programFile);
// Layouts before version 3: when the desktop has the shortcut under its current or former name,
// the former goes and the current is made again for launchExe; nothing when neither exists.
std::optional<Result<>> renewShortcut(const std::string& programFile, const std::string& icon);

// A topmost yes/no question that closes itself after 50 s with "no" as the default button.
struct Answer {
  bool answered = false;
  bool yes = false;
};
Answer nativeAsk(const std::string& title, const std::string& text);

}  // namespace platform
