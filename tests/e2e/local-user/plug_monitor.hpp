#pragma once
// Plugs a virtual monitor into the headless GNOME until SIGTERM, then unplugs it; prints
// {"ev":"plugged"} and {"ev":"unplugged"}. The exit code, for main.
int plugMonitor();
