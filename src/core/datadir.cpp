#include "core/datadir.hpp"

#include "platform/platform.hpp"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
bool slvHomeSet() {
  const char* home = std::getenv("SLV_HOME");
  return home && *home;
}
}  // namespace

std::string resolveDataDir() {
  if (slvHomeSet()) return std::getenv("SLV_HOME");
  std::string base = platform::appDataDir();
  if (base.empty()) base = platform::tempDir();
  return (fs::path(base) / "BrevantoRemote").string();
}

void migrateFormerData(const std::string& dir) {
  if (slvHomeSet()) return;
  std::error_code ec;
  fs::file_status st = fs::status(dir, ec);
  // Only a clear "does not exist" allows the migration; any other failure skips it.
  if (st.type() != fs::file_type::not_found) return;
  fs::path former = fs::path(dir).parent_path() / "SolvendarRemote" / "config.json";
  auto bytes = platform::readFile(former.string());
  if (!bytes) return;
  platform::makeDirs(dir, 0700);
  platform::writeFileSynced(dir + "/config.json", *bytes, 0600);
}
