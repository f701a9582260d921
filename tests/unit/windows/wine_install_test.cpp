// Installation in the current user's own places: the installed copy, the Run value and the
// shortcut.
#include "core/build.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

// The edition the names are made for, as edition_cliente.cpp defines it in the program.
const std::string edition = "cliente";

namespace {

using platform::win::widen;

std::wstring runValue() {
  HKEY key;
  std::wstring value;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return value;
  wchar_t buf[2048];
  DWORD size = sizeof buf, type = 0;
  if (RegQueryValueExW(key, L"BrevantoRemote", nullptr, &type, reinterpret_cast<BYTE*>(buf),
                       &size) == ERROR_SUCCESS && type == REG_SZ)
    value = buf;
  RegCloseKey(key);
  return value;
}

// LocalAppData points into a folder of the test's own, so the installed copy lands there.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    local_ = platform::tempDir() + "\\local ção " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(platform::makeDirs(local_, 0700));
    saved_ = platform::win::envVar("LocalAppData");
    SetEnvironmentVariableW(L"LocalAppData", widen(local_).c_str());
    _wputenv_s(L"LocalAppData", widen(local_).c_str());
  }
  void TearDown() override {
    platform::setAutostart(file_, false);
    _wputenv_s(L"LocalAppData", widen(saved_).c_str());
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(widen(local_)), ec);
  }
  // The name the program passes, so that what is installed is what the program would install.
  const std::string file_ = programFile();
  std::string local_, saved_;
};

TEST_F(Install, CopyRunKeyAndShortcut) {
  const std::string installed = local_ + "\\Programs\\Brevanto Remote\\BrevantoRemote-Cliente.exe";
  EXPECT_EQ(platform::installedExe(file_), installed);
  EXPECT_EQ(platform::launchExe(file_), platform::executablePath());

  platform::setAutostart(file_, true);
  EXPECT_TRUE(platform::getAutostart());
  EXPECT_EQ(runValue(), widen("\"" + platform::executablePath() + "\" --background"));

  // Without PowerShell (Wine has none) the copy and the Run value are still made, and the
  // shortcut's failure is reported as such.
  auto done = platform::install(file_, true, "");
  if (!done.ok()) {
    EXPECT_EQ(done.error().rfind("atalho não criado: ", 0), 0u) << done.error();
  }
  EXPECT_EQ(platform::readFile(installed), platform::readFile(platform::executablePath()));
  EXPECT_EQ(platform::launchExe(file_), installed);
  EXPECT_EQ(runValue(), widen("\"" + installed + "\" --background"));  // re-pointed

  // A changed installed copy is written over; an equal one is left alone.
  ASSERT_TRUE(platform::writeFileSynced(installed, "antigo", 0755));
  EXPECT_TRUE(platform::refreshInstalledCopy(file_).ok());
  EXPECT_EQ(platform::readFile(installed), platform::readFile(platform::executablePath()));

  platform::setAutostart(file_, false);
  EXPECT_FALSE(platform::getAutostart());
  EXPECT_EQ(runValue(), L"");
}

}  // namespace
