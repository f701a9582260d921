// Files under names with any characters, new files that never replace anything, and the
// per-user places.
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::tempDir() + "\\arquivos ção 😀 " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(platform::makeDirs(dir_ + "\\a\\b", 0700));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(platform::win::widen(dir_)), ec);
  }
  std::string dir_;
};

TEST_F(Files, WholeFilesUnderUnicodeNames) {
  const std::string path = dir_ + "\\a\\b\\configuração.json";
  const std::string bytes("{\"a\":1}\n\r\n\0\xff", 12);
  ASSERT_TRUE(platform::writeFileSynced(path, bytes, 0600));
  EXPECT_EQ(platform::readFile(path), bytes);  // no line ends rewritten
  EXPECT_FALSE(platform::readFile(dir_ + "\\nada.json"));

  // A rename replaces what was there, as the configuration's save needs.
  ASSERT_TRUE(platform::writeFileSynced(path + ".tmp", "novo", 0600));
  ASSERT_TRUE(platform::renameFile(path + ".tmp", path));
  EXPECT_EQ(platform::readFile(path), "novo");
  EXPECT_TRUE(platform::removeFile(path));
  EXPECT_FALSE(platform::removeFile(path));

  std::FILE* log = platform::openTruncated(dir_ + "\\log.txt", 0600);
  ASSERT_NE(log, nullptr);
  std::fputs("linha\n", log);
  std::fclose(log);
  EXPECT_EQ(platform::readFile(dir_ + "\\log.txt"), "linha\n");

  // The history's additions: the file made when missing, each one at its end, the size after it.
  const std::string history = dir_ + "\\histórico.jsonl";
  EXPECT_EQ(platform::appendFile(history, "{}\n", 0600), 3u);
  EXPECT_EQ(platform::appendFile(history, "{\"a\":1}\n", 0600), 11u);
  EXPECT_EQ(platform::readFile(history), "{}\n{\"a\":1}\n");
  EXPECT_FALSE(platform::appendFile(dir_ + "\\não existe\\h.jsonl", "{}\n", 0600));
}

TEST_F(Files, NewFilesNeverReplaceAnything) {
  const std::string path = dir_ + "\\recebido ção.bin";
  auto made = platform::createNew(path, 0644);
  ASSERT_NE(made.file, nullptr) << made.error;
  std::fwrite("abc", 1, 3, made.file);
  std::fclose(made.file);

  auto again = platform::createNew(path, 0644);
  EXPECT_EQ(again.file, nullptr);
  EXPECT_TRUE(again.taken);
  EXPECT_EQ(platform::readFile(path), "abc");
  // A folder of that name is taken as well.
  EXPECT_TRUE(platform::createNew(dir_ + "\\a", 0644).taken);

  auto missing = platform::createNew(dir_ + "\\não existe\\x", 0644);
  EXPECT_EQ(missing.file, nullptr);
  EXPECT_FALSE(missing.taken);
  EXPECT_FALSE(missing.error.empty());

  std::FILE* in = platform::openForReading(path, false);
  ASSERT_NE(in, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, in), 3u);
  std::fclose(in);
  EXPECT_EQ(platform::openForReading(dir_ + "\\nada", true), nullptr);
}

TEST(Places, PerUserFoldersAndNames) {
  EXPECT_FALSE(platform::appDataDir().empty());
  const std::string exe = platform::executablePath();
  EXPECT_EQ(exe.substr(exe.size() - 4), ".exe");
  EXPECT_EQ(platform::readFile(exe)->substr(0, 2), "MZ");
  EXPECT_FALSE(platform::hostName().empty());
  const std::string desktop = platform::desktopDir();
  EXPECT_TRUE(GetFileAttributesW(platform::win::widen(desktop).c_str()) & FILE_ATTRIBUTE_DIRECTORY)
      << desktop;
  const std::string temp = platform::tempDir();
  EXPECT_NE(temp.back(), '\\');
}

}  // namespace
