// BlockInput stops the physical keyboard and mouse and lets SendInput through. Windows ties the
// block to the thread that asked for it: it ends when that thread ends (and so with the program,
// in any way), and only that thread can release it, which is why only the input worker calls this.
// Ctrl+Alt+Del also ends it, inside Windows, without telling the program; the secure desktop then
// shows, and the session's own state (and the notice) says "blocked" until the technician or the
// end of the session releases it, which then succeeds as every release does.
#include "platform/input_block.hpp"
#include "platform/windows/block_notice.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <optional>

namespace platform {

namespace {

thread_local bool held = false;  // this thread's last block succeeded and was not released
// Shown from the block until its release, on its own thread (block_notice.hpp).
thread_local std::optional<win::BlockNotice> notice;

}  // namespace

Result<> blockInput(bool on, std::function<void()>) {
  if (!on) {
    BlockInput(FALSE);
    held = false;
    notice.reset();
    return {};
  }
  // Windows refuses a block while one is in place; a block that Ctrl+Alt+Del ended in between is
  // made anew.
  if (BlockInput(TRUE)) {
    held = true;
    if (!notice) notice.emplace();
    return {};
  }
  const DWORD err = GetLastError();
  if (held) return {};
  return Failure{win::errorText(err)};
}

// No helper process holds the block here; nothing starts the executable with this argument.
int runInputBlockGuard(int, char**) { return 1; }

}  // namespace platform
