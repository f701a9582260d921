#pragma once
// Names that come from the other computer, made safe to create here: nothing they say can reach
// outside the received-files folder, and nothing existing is replaced.
#include "base/result.hpp"

#include <cstdio>
#include <string>
#include <vector>

// Folders made for received files, with any missing parents.
inline constexpr int folderMode = 0755;

// "Acesso Remoto - Recebidos" on the user's desktop, created if missing. A failure to create it is
// not reported: the file creation that follows reports it.
std::string receivedFilesDir();

// One path element cleaned: the characters Windows forbids in names (< > : " / \ | ? *) and control
// characters become "_", then spaces and full stops are trimmed from both ends, and a name Windows
// keeps for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with any extension, in any case) gets
// "_" after its stem. May be empty.
std::string cleanNameElement(const std::string& element);

// A file name sent with a file (push): only its last path element, whichever separator it used,
// without a drive letter; cleaned; "arquivo" when nothing is left.
std::string safeFileName(const std::string& name);

// A relative path sent with a pulled file: split at "/" and "\", every element cleaned, the empty
// ones (".", ".." and the like become empty) dropped; ["arquivo"] when none is left.
std::vector<std::string> safeRelativePath(const std::string& rel);

// The `n`th alternative of `path` for "%s (%d)%s": the stem, " (n)", then the extension, which
// runs from the last full stop of the last element (none when it has no full stop).
std::string numberedPath(const std::string& path, int n);

// A new file at `path`, or at the first free numbered alternative up to 500; never an existing
// one. The error is the system's text.
struct CreatedFile {
  std::FILE* file;
  std::string path;
};
Result<CreatedFile> createNumbered(const std::string& path);
