// The yes/no box through yad (GTK): it shows any UTF-8 text, asks the window manager to keep the
// box above other windows (--on-top) and closes itself after a time-out. xmessage can do neither:
// it shows "Técnico" as "TÃ©cnico" and has no way to ask to stay on top.
#include "platform/linux/spawn.hpp"
#include "platform/platform.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

// Exit codes of the two buttons; yad's time-out exits 70, Escape and closing the window 252.
constexpr int yesCode = 101;
constexpr int noCode = 102;

// yad reads C escapes in --text (a remote computer's name may hold a backslash): doubled, each
// backslash comes out as itself.
std::string literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\\') out += c;
  }
  return out;
}

}  // namespace

Answer nativeAsk(const std::string& title, const std::string& text) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  // The button first in the row takes the keyboard focus, so Return and Space answer "Não",
  // the default; it also stands where GTK puts the refusing button, at the left.
  // Texts go as "--option=value", one argument each: nothing in them can be taken for an option,
  // and they are shown as plain text, never as markup.
  const std::vector<std::string> args = {"yad",
                                         "--title=" + title,
                                         "--text=" + literal(text),
                                         "--no-markup",
                                         "--image=dialog-question",
                                         "--button=Não:" + std::to_string(noCode),
                                         "--button=Sim:" + std::to_string(yesCode),
                                         "--timeout=50",
                                         "--on-top",
                                         "--center",
                                         "--fixed"};
  // GTK takes command-line text in the locale's encoding; ours is UTF-8, whatever the user's
  // locale, and under the C locale yad refuses the accented text outright.
  const pid_t pid = posix::spawnProgram(args, posix::environmentWithLocale("C.UTF-8"));
  if (pid < 0) return {};
  int status = 0;
  pid_t got;
  do got = ::waitpid(pid, &status, 0);
  while (got < 0 && errno == EINTR);
  if (got != pid || !WIFEXITED(status)) return {};
  const int code = WEXITSTATUS(status);
  if (code == yesCode) return {true, true};
  if (code == noCode) return {true, false};
  return {};
}

}  // namespace platform
