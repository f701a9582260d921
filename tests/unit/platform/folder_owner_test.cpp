// Files the program writes as root (after an elevated restart) into a user's data folder.
#include "platform/files.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

std::string contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process of the user's puts a link where root will write, to a file of root's: whatever the
// write, the file behind the link stays as it was, and what root wrote is a file of the user's.
TEST(FolderOwner, RootNeverWritesThroughALinkTheUserPlaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can be led through a link to another's file";
  char tmpl[] = "/tmp/dono-XXXXXX";
  const std::string base = ::mkdtemp(tmpl);
  const std::string user = base + "/usuario", target = base + "/alvo", elsewhere = base + "/fora";
  const struct {
    const char* what;
    std::function<bool(const std::string& path)> write;
  } cases[] = {
      {"writeFileSynced", [](const std::string& p) { return platform::writeFileSynced(p, "x", 0600); }},
      {"openTruncated",
       [](const std::string& p) {
         std::FILE* f = platform::openTruncated(p, 0600);
         return f && std::fclose(f) == 0;
       }},
      {"createNew", [](const std::string& p) { return platform::createNew(p, 0600).file != nullptr; }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(base + "/");
    ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(user.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(::chown(user.c_str(), 65534, 65534), 0);
    { std::ofstream(target) << "intacto"; }
    // A link to the file, a hard link to it, and a link to a folder of root's on the way.
    ASSERT_EQ(::symlink(target.c_str(), (user + "/log.txt").c_str()), 0);
    ASSERT_EQ(::link(target.c_str(), (user + "/config.json.tmp").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (user + "/pasta").c_str()), 0);
    for (const char* name : {"log.txt", "pasta"})  // a hard link has its file's owner
      ASSERT_EQ(::lchown((user + "/" + name).c_str(), 65534, 65534), 0);

    const bool replaces = std::string(c.what) != "createNew";  // createNew never replaces a name
    EXPECT_EQ(c.write(user + "/log.txt"), replaces) << c.what;
    EXPECT_EQ(c.write(user + "/config.json.tmp"), replaces) << c.what;
    EXPECT_FALSE(c.write(user + "/pasta/novo")) << c.what;
    EXPECT_EQ(contents(target), "intacto") << c.what;
    EXPECT_EQ(ownerOf(target), 0u) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what;
    if (replaces) {
      EXPECT_FALSE(std::filesystem::is_symlink(user + "/log.txt")) << c.what;
      EXPECT_EQ(ownerOf(user + "/log.txt"), 65534u) << c.what;
    }
  }
  EXPECT_FALSE(platform::makeDirs(user + "/pasta/sub", 0700));
  EXPECT_TRUE(platform::renameFile(user + "/log.txt", user + "/config.json"));
  EXPECT_FALSE(platform::renameFile(user + "/config.json", user + "/pasta/config.json"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  std::filesystem::remove_all(base);
}

}  // namespace
