#pragma once
// The words of the notice the person at the computer sees while an input block holds (the
// platform's own windows show it: linux/block_notice, windows/block_notice), also its windows'
// title.
namespace platform {

inline constexpr const char* blockNoticeText =
    "Teclado e mouse bloqueados pelo técnico. Ctrl+Alt+Del libera.";

}  // namespace platform
