#include "core/datadir.hpp"

#include "platform/fs_path.hpp"
#include "platform/platform.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// A path, so read as UTF-8 on every system.
std::string slvHome() { return platform::environment("SLV_HOME"); }
bool slvHomeSet() { return !slvHome().empty(); }
}  // namespace

std::string resolveDataDir() {
  if (slvHomeSet()) return slvHome();
  std::string base = platform::appDataDir();
  if (base.empty()) base = platform::tempDir();
  return platform::utf8Path(platform::fsPath(base) / "BrevantoRemote");
}

void migrateFormerData(const std::string& dir) {
  if (slvHomeSet()) return;
  std::error_code ec;
  fs::file_status st = fs::status(platform::fsPath(dir), ec);
  // Only a clear "does not exist" allows the migration; any other failure skips it.
  if (st.type() != fs::file_type::not_found) return;
  const fs::path former = platform::fsPath(dir).parent_path() / "SolvendarRemote" / "config.json";
  auto bytes = platform::readFile(platform::utf8Path(former));
  if (!bytes) return;
  platform::makeDirs(dir, 0700);
  platform::writeFileSynced(platform::utf8Path(platform::fsPath(dir) / "config.json"), *bytes,
                            0600);
}
