#include "core/history.hpp"
#include "core/history_file.hpp"
#include "platform/platform.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> kinds(const std::vector<nlohmann::ordered_json>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.value("kind", std::string("?")));
  return out;
}

}  // namespace

TEST(HistoryFile, ReadingKeepsEveryWholeObjectLine) {
  const std::string huge = "{\"kind\":\"b\",\"file\":\"" + std::string(3 << 20, 'x') + "\"}\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"torn last line", "{\"kind\":\"a\"}\n{\"kind\":\"b\",\"fi", {"a"}},
      {"last line whole but without its line feed",
       "{\"kind\":\"a\"}\n{\"kind\":\"b\"}",
       {"a", "b"}},
      {"torn line in the middle (a later run went on after it)",
       "{\"kind\":\"a\"}\n{\"kind\":\"b\",\n{\"kind\":\"c\"}\n",
       {"a", "c"}},
      {"lines that are not objects", "[1]\n\n42\n{\"kind\":\"a\"}\n\xff\xfe\n", {"a"}},
      {"huge line among others",
       "{\"kind\":\"a\"}\n" + huge + "{\"kind\":\"c\"}\n",
       {"a", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(historyEvents(c.text)), c.kinds) << c.what;
}

TEST(HistoryFile, NewestLinesStartOnALineWithinTheBound) {
  struct Case {
    std::string text;
    std::size_t keep;
    std::string kept;
  };
  const Case cases[] = {
      {"aa\nbb\ncc\n", 100, "aa\nbb\ncc\n"},  // within the bound: all of it
      {"aa\nbb\ncc\n", 6, "bb\ncc\n"},        // the bound falls on a line's start
      {"aa\nbb\ncc\n", 7, "bb\ncc\n"},        // ... or inside a line, which goes
      {"aa\nbb\ncc\n", 5, "cc\n"},
      {"aa\n" + std::string(50, 'x') + "\n", 10, ""},  // the newest line alone is too long
  };
  for (const auto& c : cases) EXPECT_EQ(newestLines(c.text, c.keep), c.kept) << c.keep;
}

TEST(History, AddsAfterATornLineAndIsRewrittenPastItsBound) {
  TempDir dir;
  History history(dir.path);
  // A run killed while it wrote its last line.
  ASSERT_TRUE(
      platform::writeFileSynced(history.path(), "{\"kind\":\"old\"}\n{\"kind\":\"to", 0600));
  history.add("123456789", "Loja", historykind::sessionStart, {{"files", true}, {"admin", false}});
  auto events = history.events();
  ASSERT_EQ(kinds(events), (std::vector<std::string>{"old", "sessionStart"}));
  const auto& e = events[1];
  EXPECT_EQ(e["peer"], "123456789");
  EXPECT_EQ(e["name"], "Loja");
  EXPECT_TRUE(e["files"].get<bool>());
  EXPECT_GT(e["time"].get<std::int64_t>(), 1700000000);

  // Past the bound the file keeps its newest half: the oldest events go, the latest stays last.
  const std::string name(200, 'n');
  int added = 0;
  std::uint64_t largest = 0;
  for (; added < 20000; ++added) {
    history.add("123456789", "Loja", historykind::fileReceived,
                {{"file", name + std::to_string(added)}, {"size", added}, {"ok", true}});
    const std::uint64_t size = std::filesystem::file_size(history.path());
    largest = std::max(largest, size);
    if (size < largest) break;  // it was rewritten
  }
  ASSERT_LT(added, 20000) << "never rewritten";
  const auto text = *platform::readFile(history.path());
  EXPECT_LE(text.size(), historyBound / 2);
  EXPECT_GT(text.size(), historyBound / 2 - 400);
  EXPECT_FALSE(platform::readFile(history.path() + ".tmp"));
  events = history.events();
  EXPECT_EQ(kinds(events).front(), "fileReceived");  // "old" and the start are gone
  EXPECT_EQ(events.back()["size"], added);
  // Every line of the rewritten file is whole.
  EXPECT_EQ(events.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
}

// The pages hear of each event written, numbered, and a listing says how many of those it holds;
// a write that failed is not heard of.
TEST(History, EachEventWrittenIsHeardOfWithItsNumber) {
  TempDir dir;
  History history(dir.path);
  std::vector<std::pair<std::uint64_t, std::string>> heard;
  history.onAdded([&](const nlohmann::ordered_json& e, std::uint64_t n) {
    heard.emplace_back(n, e["kind"].get<std::string>());
  });
  history.add("123456789", "Loja", historykind::sessionStart);
  history.add("123456789", "Loja", historykind::sessionEnd);
  std::uint64_t added = 0;
  EXPECT_EQ(history.events(&added).size(), 2u);
  EXPECT_EQ(added, 2u);
  EXPECT_EQ(heard, (std::vector<std::pair<std::uint64_t, std::string>>{{1, "sessionStart"},
                                                                       {2, "sessionEnd"}}));
  // The file's place taken by a folder: the write fails.
  std::filesystem::remove(history.path());
  std::filesystem::create_directory(history.path());
  history.add("123456789", "Loja", historykind::elevation);
  EXPECT_EQ(heard.size(), 2u);
}
