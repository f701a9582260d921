#include "host/file_names.hpp"

#include <gtest/gtest.h>

#include "../core/temp_dir.hpp"
#include "result_assert.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct NameCase {
  std::string sent, stored;
};

TEST(FileNames, AFileNameSentIsReducedToOneSafeElement) {
  const NameCase cases[] = {
      {"relatorio.pdf", "relatorio.pdf"},
      {"a:b?.txt", "a_b_.txt"},
      {"x<y>z\"w|v*u.txt", "x_y_z_w_v_u.txt"},
      {"tab\there\x1f.txt", "tab_here_.txt"},
      {"  . .  ", "arquivo"},
      {"", "arquivo"},
      {".config", "config"},
      {"nome. ", "nome"},
      // Folders in the name, either separator, are dropped: only the last element stays.
      {"../../etc/passwd", "passwd"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\win.ini", "win.ini"},
      {"C:\\Users\\ana\\foto.jpg", "foto.jpg"},
      {"pasta/sub/", "sub"},
      {"C:\\", "arquivo"},
      {"C:", "arquivo"},
      {"..", "arquivo"},
      {"/", "arquivo"},
      {"ação ñ.txt", "ação ñ.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeFileName(c.sent), c.stored) << c.sent;
}

TEST(FileNames, NamesWindowsKeepsForDevicesBecomeFileNames) {
  const NameCase cases[] = {
      {"nul.txt", "nul_.txt"},
      {"COM1.log", "COM1_.log"},
      {"con", "con_"},
      {"Aux.tar.gz", "Aux_.tar.gz"},
      {"lpt9. .", "lpt9_"},
      {"PRN .txt", "PRN_ .txt"},
      {"com0", "com0_"},
      {"CONOUT$.txt", "CONOUT$_.txt"},
      {"com\xC2\xB9.txt", "com\xC2\xB9_.txt"},
      {"C:\\pasta\\NUL.", "NUL_"},
      // Only the whole stem is a device's name.
      {"COM10.txt", "COM10.txt"},
      {"console.txt", "console.txt"},
      {"xnul.txt", "xnul.txt"},
      {"COM.txt", "COM.txt"},
      {"lptx.txt", "lptx.txt"},
      {"auxilio.doc", "auxilio.doc"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeFileName(c.sent), c.stored) << c.sent;
  // The same in every element of a pulled file's path.
  EXPECT_EQ(safeRelativePath("Docs/nul/aux.txt"),
            (std::vector<std::string>{"Docs", "nul_", "aux_.txt"}));
}

struct PathCase {
  std::string sent;
  std::vector<std::string> stored;
};

TEST(FileNames, ARelativePathSentStaysInsideTheFolder) {
  const PathCase cases[] = {
      {"Docs/sub/b.txt", {"Docs", "sub", "b.txt"}},
      {"Docs\\sub\\b.txt", {"Docs", "sub", "b.txt"}},
      {"../../../home/ana/.bashrc", {"home", "ana", "bashrc"}},
      {"/etc/cron.d/x", {"etc", "cron.d", "x"}},
      {"Docs//./a.txt", {"Docs", "a.txt"}},
      {"C:/Windows/x.dll", {"C_", "Windows", "x.dll"}},
      {"a\x01/b?", {"a_", "b_"}},
      {" . /..", {"arquivo"}},
      {"", {"arquivo"}},
  };
  for (const auto& c : cases) EXPECT_EQ(safeRelativePath(c.sent), c.stored) << c.sent;
}

TEST(FileNames, NumberedAlternativesKeepTheLastExtension) {
  const NameCase cases[] = {
      {"/r/relatorio.pdf", "/r/relatorio (3).pdf"},
      {"/r/relatorio.tar.gz", "/r/relatorio.tar (3).gz"},
      {"/r/LEIAME", "/r/LEIAME (3)"},
      // A full stop in a folder's name is not the file's extension.
      {"/r/v1.2/LEIAME", "/r/v1.2/LEIAME (3)"},
      {"C:\\r\\v1.2\\LEIAME", "C:\\r\\v1.2\\LEIAME (3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberedPath(c.sent, 3), c.stored) << c.sent;
}

std::string created(const std::string& path) {
  auto made = createNumbered(path);
  if (!made.ok()) return "failed: " + made.error();
  std::fclose(made->file);
  return made->path;
}

TEST(FileNames, CreationNeverReplacesAnything) {
  TempDir dir;
  const std::string foto = dir.path + "/foto.jpg";
  EXPECT_EQ(created(foto), foto);
  EXPECT_EQ(created(foto), dir.path + "/foto (1).jpg");
  EXPECT_EQ(created(foto), dir.path + "/foto (2).jpg");

  // A link at the name, even one that leads nowhere, is taken as existing and not written
  // through.
  const std::string target = dir.path + "/fora.txt";
  ASSERT_EQ(::symlink(target.c_str(), (dir.path + "/link.txt").c_str()), 0);
  EXPECT_EQ(created(dir.path + "/link.txt"), dir.path + "/link (1).txt");
  EXPECT_FALSE(fs::exists(target));
}

TEST(FileNames, CreationGivesUpAfterFiveHundredNumbers) {
  TempDir dir;
  const std::string base = dir.path + "/x.txt";
  std::ofstream(base).put('x');
  for (int n = 1; n <= 500; ++n) std::ofstream(numberedPath(base, n)).put('x');
  EXPECT_TRUE(failedWith(createNumbered(base), "File exists"));
  EXPECT_FALSE(fs::exists(numberedPath(base, 501)));
}

TEST(FileNames, CreationInAMissingFolderFailsWithTheSystemsText) {
  TempDir dir;
  EXPECT_TRUE(failedWith(createNumbered(dir.path + "/falta/x.txt"), "No such file or directory"));
}

}  // namespace
