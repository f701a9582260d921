// BlockInput stops the physical keyboard and mouse and lets SendInput through. Windows ties the
// block to the thread that asked for it: it ends when that thread ends (and so with the program,
// in any way), and only that thread can release it, which is why only the input worker calls this.
// Ctrl+Alt+Del also ends it, inside Windows, without telling the program. The notice's low-level
// hooks see that (block_end.hpp): while the block holds only programs' input reaches them, so the
// first event from the keyboard or the mouse means it is over. Ctrl+Alt+Del takes the person to
// the secure desktop, whose input the hooks do not see; their first key or movement back on this
// desktop tells the end: the notice closes and `released` runs, as on Linux. Not a change of input
// desktop: the secure desktop also shows for a UAC prompt and the lock screen, which say nothing
// about the block, while the hooks see the one thing that matters, input from the devices going
// through.
#include "platform/input_block.hpp"
#include "platform/windows/block_notice.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <optional>

namespace platform {

namespace {

// From the block until its release or its end by Windows, on its own thread (block_notice.hpp);
// present and not ended while this thread's block holds.
thread_local std::optional<win::BlockNotice> notice;

}  // namespace

Result<> blockInput(bool on, std::function<void()> released) {
  if (!on) {
    // The hooks go before the block: a device's input that reached them after BlockInput(FALSE)
    // would be taken for the person's own release.
    notice.reset();
    BlockInput(FALSE);
    return {};
  }
  // Windows refuses a block while one is in place; a block that Windows ended in between, told
  // or not yet, is made anew (an end already seen is told first, as the old notice goes).
  if (BlockInput(TRUE)) {
    notice.reset();
    notice.emplace(std::move(released));
    return {};
  }
  const DWORD err = GetLastError();
  if (notice && !notice->ended()) return {};
  return Failure{win::errorText(err)};
}

// No helper process holds the block here; nothing starts the executable with this argument.
int runInputBlockGuard(int, char**) { return 1; }

}  // namespace platform
