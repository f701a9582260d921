#pragma once
// The program's place on the desktop: its executable's installed and relaunching paths, its icon
// file, the browser window that shows the interface, and the notification-area icon.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Which of the interface's pictures is the program's icon file on this desktop, and the file name
// extension of its copy on disk (freedesktop desktops take PNG files, Windows an ICO).
struct IconFormat {
  const char* uiFile;
  const char* extension;
};
IconFormat iconFormat();

// The installed copy's path for the edition's program name, with the system's file ending for
// programs, whether or not it exists.
std::string installedExe(const std::string& programFile);
// The installed copy once it exists, else the running executable (empty when unknown).
std::string launchExe(const std::string& programFile);

// What makes a browser window the program's own on the desktop.
struct WindowBrand {
  std::string identity;  // groups and pins the window as the program, not as the browser
  std::string iconFile;  // the icon copy; empty when there is none
  std::string relaunch;  // the executable that starts the program again
  // Gets a line for the log when the window could not be branded; on the branding's own thread.
  std::function<void(const std::string&)> note;
};

// Starts the first Chromium-family browser that starts, in application mode on the private
// profile `profile` at the given size, and brands its window on a task of its own; with none, the
// default browser opens `url`, unbranded. Never waits for the browser.
void openUIWindow(const std::string& url, int width, int height, const std::string& profile,
                  const WindowBrand& brand);

// Finds the top-level window titled exactly `title`, restores it if minimised and asks for it to
// be brought to the front. Of several so titled, the one branded with `identity`; never a message
// box nor a window branded as the other edition. False when there is no such window.
bool bringToFront(const std::string& title, const std::string& identity);

// In a second start, before it asks the first instance to show its window: lets that instance
// take the foreground, which Windows refuses to a program in the background unless the one the
// user just started allows it. Nothing where no such rule exists.
void letRunningInstanceToFront();

// The notification-area icon: runs its loop on the calling thread until endTrayLoop. `items` are
// the menu's entries in order, an empty title standing for a separator; `clicked` gets the index of
// the chosen entry, on the loop's thread, and must return at once. Without a notification area the
// call still blocks until endTrayLoop.
void runTrayLoop(const std::string& iconFile, const std::string& tooltip,
                 const std::vector<std::string>& items, std::function<void(int)> clicked);
// From any thread; the first call ends the loop, later ones do nothing.
void endTrayLoop();

}  // namespace platform
