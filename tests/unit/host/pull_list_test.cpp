#include "host/pull_list.hpp"

#include <gtest/gtest.h>

#include "../core/temp_dir.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << bytes;
}

std::vector<std::string> rels(const std::vector<PullItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.rel);
  return out;
}

TEST(PullList, CopiedFoldersAreWalkedInNameOrderAndNamedFromTheirParent) {
  TempDir dir;
  const std::string docs = dir.path + "/Docs";
  write(docs + "/b.txt", "bb");
  write(docs + "/a.txt", "a");
  write(docs + "/sub/c.txt", "ccc");
  write(docs + "/sub/vazia/.keep", "");
  write(dir.path + "/solto.pdf", "pdf");

  const auto items = listPullItems({dir.path + "/solto.pdf", docs + "/"});
  EXPECT_EQ(rels(items), (std::vector<std::string>{"solto.pdf", "Docs/a.txt", "Docs/b.txt",
                                                   "Docs/sub/c.txt", "Docs/sub/vazia/.keep"}));
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].abs, dir.path + "/solto.pdf");
  EXPECT_EQ(items[0].size, 3);
  EXPECT_FALSE(items[0].walked);
  EXPECT_EQ(items[3].abs, docs + "/sub/c.txt");
  EXPECT_EQ(items[3].size, 3);
  EXPECT_TRUE(items[3].walked);
}

TEST(PullList, LinksInsideACopiedFolderAreNotFollowed) {
  TempDir dir;
  write(dir.path + "/segredo/chave.txt", "k");
  write(dir.path + "/Docs/a.txt", "a");
  ASSERT_EQ(::symlink((dir.path + "/segredo").c_str(), (dir.path + "/Docs/pasta").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path + "/segredo/chave.txt").c_str(), (dir.path + "/Docs/k").c_str()),
            0);
  EXPECT_EQ(rels(listPullItems({dir.path + "/Docs"})), (std::vector<std::string>{"Docs/a.txt"}));

  // A link the user copied itself is what they chose: it is followed.
  EXPECT_EQ(rels(listPullItems({dir.path + "/Docs/k"})), (std::vector<std::string>{"k"}));
}

TEST(PullList, MissingPathsAndSpecialFilesAreSkipped) {
  TempDir dir;
  write(dir.path + "/a.txt", "a");
  ASSERT_EQ(::mkfifo((dir.path + "/fila").c_str(), 0600), 0);
  EXPECT_EQ(rels(listPullItems({dir.path + "/sumiu", dir.path + "/fila", dir.path + "/a.txt"})),
            (std::vector<std::string>{"a.txt"}));
}

TEST(PullList, WalkingStopsAtFiveThousandItemsButCopiedFilesStillCount) {
  TempDir dir;
  for (int i = 0; i < 5001; ++i) write(dir.path + "/Muitos/" + std::to_string(i), "");
  write(dir.path + "/depois.txt", "");
  const auto items = listPullItems({dir.path + "/Muitos", dir.path + "/depois.txt"});
  ASSERT_EQ(items.size(), 5001u);
  EXPECT_EQ(items.back().rel, "depois.txt");
}

}  // namespace
