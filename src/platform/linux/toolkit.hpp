#pragma once
// The window toolkit (GTK) that the notification-area icon needs.

namespace platform {

// Starts GTK on the calling (main) thread when there is a display; once, at program
// initialisation, before any other thread exists.
void startToolkit();

}  // namespace platform
