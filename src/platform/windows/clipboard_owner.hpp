#pragma once
// The window that owns what the program puts on the clipboard. Windows documents that
// SetClipboardData fails after EmptyClipboard when the clipboard was opened with no window, and
// other programs send the owner messages (WM_RENDERFORMAT, WM_DESTROYCLIPBOARD), so the owner is
// a message-only window on a thread of its own that keeps running a message loop.
#include <windows.h>

namespace platform::win {

// Made, with its thread, at the first call; null when the window could not be made.
HWND clipboardOwner();

}  // namespace platform::win
