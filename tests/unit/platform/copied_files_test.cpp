/*
 * Checks the pure text parsers behind file copying and the desktop folder, with no X server or
 * real files involved. localPath turns one URI into a path, the two list parsers apply such rules
 * to whole clipboard texts, and desktopFromUserDirs reads the desktop entry from the text of a
 * settings file. Each test runs a table of inputs and prints the failing input.
 */
#include "platform/linux/copied_files.hpp"
#include "platform/linux/user_dirs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::xdg;
using Paths = std::vector<std::string>;

// An empty path means the URI must be rejected, which differs from a path that is an empty string.
struct UriCase {
  std::string uri;
  std::optional<std::string> path;
};

TEST(CopiedFiles, OnlyLocalFileUrisBecomePaths) {
  // Escapes are decoded once, with hex digits in either case: 100%25 gives 100%, and %2F becomes a
  // real slash. A cut-off escape, bad digits or %00 reject the whole URI, since a path cannot hold
  // a NUL.
  const UriCase cases[] = {
      {"file:///home/ana/a.txt", "/home/ana/a.txt"},
      {"file://localhost/home/ana/a.txt", "/home/ana/a.txt"},
      {"FILE:///tmp/x", "/tmp/x"},
      {"file:///home/ana/Relat%C3%B3rio%20final.pdf", "/home/ana/Relatório final.pdf"},
      {"file:///tmp/100%25", "/tmp/100%"},
      {"file:///tmp/a%2Fb", "/tmp/a/b"},
      {"file:///tmp/%e2%82%ac", "/tmp/€"},
      // Not a file here, or not a well-formed one.
      {"file://servidor/compartilhado/a.txt", std::nullopt},
      {"smb://servidor/a.txt", std::nullopt},
      {"https://example.com/a.txt", std::nullopt},
      {"/home/ana/a.txt", std::nullopt},
      {"file:", std::nullopt},
      {"file://", std::nullopt},
      {"file:///tmp/a%2", std::nullopt},
      {"file:///tmp/a%zz", std::nullopt},
      {"file:///tmp/a%00b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(localPath(c.uri), c.path) << c.uri;
}

struct ListCase {
  std::string text;
  Paths paths;
};

TEST(CopiedFiles, GnomeCopiedFilesStartWithTheOperation) {
  // The first line must be copy or cut, with or without a carriage return. After it, blank lines
  // and URIs that are not local files are skipped without losing the rest.
  const ListCase cases[] = {
      {"copy\nfile:///a\nfile:///b%20c", {"/a", "/b c"}},
      {"cut\nfile:///a\n", {"/a"}},
      {"copy\r\nfile:///a\r\nfile:///b\r\n", {"/a", "/b"}},
      {"copy\nhttps://x/y\nfile:///a\n\nsftp://h/z", {"/a"}},
      {"copy", {}},
      {"", {}},
      // Without the operation line it is not this format: nothing, rather than a guess.
      {"file:///a\nfile:///b", {}},
      {"move\nfile:///a", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseGnomeCopiedFiles(c.text), c.paths) << c.text;
}

TEST(CopiedFiles, UriListsSkipCommentsAndOtherSchemes) {
  // A # starts a comment only at the head of a line; the escaped %23 inside a URI comes out as
  // part of the name.
  const ListCase cases[] = {
      {"file:///a\r\nfile:///b\r\n", {"/a", "/b"}},
      {"# copiado\nfile:///a\nhttp://x/\nfile:///c%23d", {"/a", "/c#d"}},
      {"file:///a", {"/a"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseUriList(c.text), c.paths) << c.text;
}

struct DirsCase {
  std::string text;
  std::optional<std::string> desktop;
};

TEST(UserDirs, TheDesktopEntryWithHomeExpanded) {
  // The value must be quoted, closed, and either absolute or under $HOME; $HOMEX does not count as
  // $HOME. Escaped quotes lose their backslash, leading spaces are allowed, and the last of two
  // entries wins.
  const DirsCase cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Área de Trabalho\"\n", "/home/ana/Área de Trabalho"},
      {"# comentário\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"",
       "/home/ana/Desktop"},
      {"XDG_DESKTOP_DIR=\"/dados/mesa\"", "/dados/mesa"},
      {"  XDG_DESKTOP_DIR=\"$HOME/Mesa \\\"1\\\"\"", "/home/ana/Mesa \"1\""},
      // $HOME alone is the home folder: xdg-user-dirs writes that when the desktop is disabled.
      {"XDG_DESKTOP_DIR=\"$HOME\"", "/home/ana"},
      {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"", "/home/ana/b"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/a\"", std::nullopt},
      {"XDG_DESKTOP_DIR=\"relativo\"", std::nullopt},
      {"XDG_DESKTOP_DIR=$HOME/Desktop", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop", std::nullopt},
      {"#XDG_DESKTOP_DIR=\"$HOME/Desktop\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(desktopFromUserDirs(c.text, "/home/ana"), c.desktop) << c.text;
}

}  // namespace
