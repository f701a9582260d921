// The log-on start command and the shortcut script, with paths that would break naive quoting.
#include "platform/windows/install_commands.hpp"

#include <gtest/gtest.h>

namespace {

using namespace platform::win;

TEST(InstallCommands, AutostartQuotesTheExecutable) {
  EXPECT_EQ(autostartCommand("C:\\Users\\Ana Maria\\AppData\\Local\\Programs\\Brevanto "
                             "Remote\\BrevantoRemote-Cliente.exe"),
            "\"C:\\Users\\Ana Maria\\AppData\\Local\\Programs\\Brevanto "
            "Remote\\BrevantoRemote-Cliente.exe\" --background");
}

TEST(InstallCommands, PowershellQuoteKeepsEveryValueOneString) {
  const struct {
    std::string text, quoted;
  } cases[] = {
      {"", "''"},
      {"C:\\Users\\ana", "'C:\\Users\\ana'"},
      {"C:\\Users\\D'Avila", "'C:\\Users\\D''Avila'"},
      // PowerShell ends a single-quoted string at the typographic quotes too.
      {"C:\\Users\\D\u2019Avila", "'C:\\Users\\D\u2019\u2019Avila'"},
      {"\u2018x\u201b", "'\u2018\u2018x\u201b\u201b'"},
      // Inside single quotes these are literal: nothing to do.
      {"$(calc) `n \"x\" ;", "'$(calc) `n \"x\" ;'"},
      // Other characters of the same block are not quotes.
      {"a\u201cb\u2026", "'a\u201cb\u2026'"},
  };
  for (const auto& c : cases) EXPECT_EQ(powershellQuote(c.text), c.quoted) << c.text;
}

TEST(InstallCommands, ShortcutScriptWithAnApostropheInTheDesktopPath) {
  const Shortcut s{"C:\\Users\\D'Avila\\Desktop\\Acesso Remoto.lnk",
                   "C:\\Users\\D'Avila\\AppData\\Local\\Programs\\Brevanto Remote\\B.exe",
                   "C:\\Users\\D'Avila\\AppData\\Local\\Programs\\Brevanto Remote",
                   "C:\\Users\\D'Avila\\AppData\\Roaming\\BrevantoRemote\\icone-0a1b2c3d.ico,0",
                   "Acesso Remoto"};
  EXPECT_EQ(shortcutScript(s),
            "$s=(New-Object -ComObject WScript.Shell).CreateShortcut("
            "'C:\\Users\\D''Avila\\Desktop\\Acesso Remoto.lnk');"
            "$s.TargetPath='C:\\Users\\D''Avila\\AppData\\Local\\Programs\\Brevanto Remote\\B.exe';"
            "$s.WorkingDirectory='C:\\Users\\D''Avila\\AppData\\Local\\Programs\\Brevanto Remote';"
            "$s.IconLocation='C:\\Users\\D''Avila\\AppData\\Roaming\\BrevantoRemote\\"
            "icone-0a1b2c3d.ico,0';"
            "$s.Description='Acesso Remoto';$s.Save()");
  EXPECT_EQ(powershellArgs("X"), (std::vector<std::string>{"-NoProfile", "-NonInteractive",
                                                           "-ExecutionPolicy", "Bypass",
                                                           "-Command", "X"}));
}

}  // namespace
