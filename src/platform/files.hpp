#pragma once
// What moving files between the two computers needs of the system: where the user's desktop is,
// which files the user copied, new files that never replace anything, and showing a folder.
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The user's desktop folder; the home folder's "Desktop" when the system names none.
std::string desktopDir();

// The full paths of the files and folders the user copied in the file manager, in its order; empty
// when the clipboard holds none or cannot be read within about 200 ms.
std::vector<std::string> clipboardFiles();

// A file created for writing only if nothing (not even a dangling link) exists at `path`.
struct NewFile {
  std::FILE* file = nullptr;
  bool taken = false;  // the name exists: another may do
  std::string error;   // the system's text when it failed
};
NewFile createNew(const std::string& path, int mode);

// Opens a file for reading; with `followLink` false a symbolic link at `path` is refused, so that a
// walk of a copied folder cannot be led outside it. Null on failure.
std::FILE* openForReading(const std::string& path, bool followLink);

// The system's text for the last failed call on this thread.
std::string lastErrorText();

// Shows `dir` in the file manager on this computer's screen; not waited for, failures ignored.
void openFolder(const std::string& dir);

}  // namespace platform
