#include "platform/files.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

std::string desktopDir() {
  wchar_t* path = nullptr;
  std::string dir;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path)) && path)
    dir = win::narrow(path);
  CoTaskMemFree(path);
  if (!dir.empty()) return dir;
  return win::envVar("USERPROFILE") + "\\Desktop";
}

}  // namespace platform
