#pragma once

namespace app {

// The session ending under the program writes today's counts before the process ends: on
// Linux SIGTERM, SIGHUP, SIGINT and SIGQUIT (a logout, a shutdown, Ctrl+C in the terminal) and
// the X display going away; on Windows the end of the session (WM_QUERYENDSESSION,
// WM_ENDSESSION). A signal ends the process as the signal itself would have. Call once, right
// after the application object is built.
void saveStatisticsAtSessionEnd();

}  // namespace app
