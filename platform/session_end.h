#pragma once

namespace platform {

// The session ending under the program runs atEnd before the process ends: on Linux SIGTERM,
// SIGHUP, SIGINT and SIGQUIT (a logout, a shutdown, Ctrl+C in the terminal) and the X display
// going away; on Windows the end of the session (WM_QUERYENDSESSION, WM_ENDSESSION). A signal
// ends the process as the signal itself would have. Call once, right after the application
// object is built; each platform's window toolkit part implements it (x11/, win32/).
void callAtSessionEnd(void (*atEnd)());

}  // namespace platform
