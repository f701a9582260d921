// The file transfer's paths on Windows: the received-files folder as one Windows path, names
// Windows keeps for devices stored as files, and copied files and folders with accents in their
// paths listed for a pull under their own names.
#include "host/file_names.hpp"
#include "host/pull_list.hpp"
#include "platform/files.hpp"
#include "platform/fs_path.hpp"
#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

using platform::win::widen;

bool isFolder(const std::string& path) {
  const DWORD a = GetFileAttributesW(widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The names in `dir`, as Windows lists them.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(widen(dir + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") out.push_back(platform::win::narrow(name));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

class ReceivedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::tempDir() + "\\José Açaí " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(platform::makeDirs(dir_, 0700));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(widen(dir_)), ec);
  }
  std::string dir_;
};

// Explorer shows another folder when given a path with "/" in it; the "file" reply's path is the
// same text.
TEST_F(ReceivedFiles, TheFolderIsOneWindowsPathThatExists) {
  const std::string folder = receivedFilesDir();
  EXPECT_EQ(folder, platform::desktopDir() + "\\Acesso Remoto - Recebidos");
  EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
  EXPECT_TRUE(isFolder(folder)) << folder;
  EXPECT_EQ(platform::joinPath(folder, "relatório.pdf"), folder + "\\relatório.pdf");
}

// "nul.txt" opened as a file is the null device: the bytes would vanish while the save is
// answered as done.
TEST_F(ReceivedFiles, DeviceNamesAreStoredAsFilesWithTheirBytes) {
  for (const std::string sent : {"nul.txt", "COM1.log", "con", "Aux.tar.gz"}) {
    const std::string bytes = "bytes de " + sent;
    auto made = createNumbered(platform::joinPath(dir_, safeFileName(sent)));
    ASSERT_TRUE(made.ok()) << sent << ": " << made.error();
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), made->file), bytes.size());
    ASSERT_EQ(std::fclose(made->file), 0);
    EXPECT_EQ(platform::readFile(made->path), bytes) << sent;
  }
  EXPECT_EQ(namesIn(dir_),
            (std::vector<std::string>{"Aux_.tar.gz", "COM1_.log", "con_", "nul_.txt"}));
}

TEST_F(ReceivedFiles, CopiedFilesWithAccentsAreListedUnderTheirNames) {
  ASSERT_TRUE(platform::makeDirs(dir_ + "\\Relatórios\\Março", 0700));
  ASSERT_TRUE(platform::writeFileSynced(dir_ + "\\Relatórios\\Março\\ação.txt", "abc", 0600));
  ASSERT_TRUE(platform::writeFileSynced(dir_ + "\\orçamento ç.pdf", "pdf!", 0600));

  const auto items = listPullItems({dir_ + "\\orçamento ç.pdf", dir_ + "\\Relatórios"});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].abs, dir_ + "\\orçamento ç.pdf");
  EXPECT_EQ(items[0].rel, "orçamento ç.pdf");
  EXPECT_EQ(items[0].size, 4);
  EXPECT_EQ(items[1].abs, dir_ + "\\Relatórios\\Março\\ação.txt");
  EXPECT_EQ(items[1].rel, "Relatórios/Março/ação.txt");
  EXPECT_EQ(items[1].size, 3);
  // The listed path is the one the pull opens.
  EXPECT_EQ(platform::readFile(items[1].abs), "abc");
}

}  // namespace
