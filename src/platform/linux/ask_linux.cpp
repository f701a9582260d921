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

// GTK sets the box's text on one line as long as its longest line: a request of a few dozen words
// made a box wider than most screens. Each line is broken at spaces before `columns` characters
// (counted as UTF-8 sequences, so an accent counts once); a word longer than that stays whole.
std::string wrapped(const std::string& text, std::size_t columns) {
  std::string out;
  std::size_t width = 0, lastSpace = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out += text[i];
    if (c == '\n') {
      width = 0;
      lastSpace = std::string::npos;
      continue;
    }
    if ((c & 0xC0) == 0x80) continue;  // continues the character before it
    if (c == ' ') lastSpace = out.size() - 1;
    if (++width <= columns || lastSpace == std::string::npos) continue;
    out[lastSpace] = '\n';
    width = 0;
    for (std::size_t j = lastSpace + 1; j < out.size(); ++j)
      if ((static_cast<unsigned char>(out[j]) & 0xC0) != 0x80) ++width;
    lastSpace = std::string::npos;
  }
  return out;
}

constexpr std::size_t boxColumns = 64;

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
                                         "--text=" + literal(wrapped(text, boxColumns)),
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
