// Files the program writes as root (after an elevated restart) into a user's data folder.
#include "platform/platform.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A failed stat gives the largest uid_t, which matches neither owner expected below, so a missing
// file fails the test.
uid_t ownerOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

TEST(FolderOwner, FilesCreatedAsRootTakeTheOwnerOfTheirFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root creates files for another user";
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/dono-XXXXXX";
  const std::string user = ::mkdtemp(tmpl);
  const std::string rootOwned = user + "/raiz";
  // The owner changes before any file is created, because the files are expected to take the owner
  // their folder has at that moment.
  ASSERT_EQ(::chown(user.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(platform::makeDirs(rootOwned, 0700));  // a folder root made itself stays root's

  ASSERT_TRUE(platform::writeFileSynced(user + "/config.json", "{}", 0600));
  std::FILE* log = platform::openTruncated(user + "/log.txt", 0600);
  ASSERT_NE(log, nullptr);
  std::fclose(log);
  ASSERT_TRUE(platform::writeFileSynced(rootOwned + "/runtime.json", "{}", 0600));

  EXPECT_EQ(ownerOf(user + "/config.json"), 65534u);
  EXPECT_EQ(ownerOf(user + "/log.txt"), 65534u);
  EXPECT_EQ(ownerOf(rootOwned + "/runtime.json"), 0u);
  std::filesystem::remove_all(user);
}

}  // namespace
