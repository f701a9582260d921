#include "core/program_icon.hpp"
#include "base/ui_files.hpp"
#include "core/build.hpp"
#include "platform/desktop.hpp"
#include "platform/fs_path.hpp"
#include "platform/platform.hpp"

#include <zlib.h>

#include <cstdio>
#include <filesystem>

std::string_view iconBytes() {
  const std::string_view wanted = platform::iconFormat().uiFile;
  for (const UiFile* f = uiFiles; f->name; ++f)
    if (wanted == f->name) return {reinterpret_cast<const char*>(f->data), f->size};
  return {};
}

std::string iconFingerprint() {
  const auto bytes = iconBytes();
  const unsigned long crc =
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", crc);
  return hex;
}

std::string iconFile() {
  const std::string base = platform::appDataDir();
  if (base.empty()) return {};
  const auto folder = platform::fsPath(base) / "BrevantoRemote";
  const std::string dir = platform::utf8Path(folder);
  const std::string path = platform::utf8Path(
      folder / platform::fsPath("icone-" + iconFingerprint() + platform::iconFormat().extension));
  std::error_code ec;
  if (std::filesystem::exists(platform::fsPath(path), ec)) return path;
  platform::makeDirs(dir, 0700);
  return platform::writeFileSynced(path, std::string(iconBytes()), 0644) ? path : "";
}

std::string windowIdentity() {
  return "Brevanto.AcessoRemoto." + edition + "." + iconFingerprint();
}
