#pragma once

namespace app {

// Starts the monitor thread, a background thread with killOldExe as its body, and returns.
void run_monitoring(bool minimiseFirst = true);

// The monitor thread's body: minimise (unless a restart kept the window shown), the instance
// sweep, the coordinate check.
void killOldExe(bool minimiseFirst = true);

// Loads the finished coordinates file and starts the watch cycle, or runs the guided setup
// first when there is none. Does not return in normal operation.
void checkCoords();

// Runs killOldExe and reports an error that nothing below handled; returns when it ends.
void monitorThreadBody(bool minimiseFirst = true);

// Room on the monitor thread's stack for the watch cycle's full nesting depth, with plenty
// to spare (the default Windows thread stack of 1 MB would not hold it).
inline constexpr unsigned long long kMonitorStackBytes = 256ull << 20;

}  // namespace app
