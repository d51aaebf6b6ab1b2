#pragma once

namespace app {

// Starts the monitor thread, a background thread with killOldExe as its body, and returns.
void run_monitoring();

// The monitor thread's body: minimise, the instance sweep, the coordinate check.
void killOldExe();

// Loads the finished coordinates file and starts the watch cycle, or runs the guided setup
// first when there is none. Does not return in normal operation.
void checkCoords();

// Runs killOldExe and reports an error that nothing below handled; returns when it ends.
// Begins once the screen's preparation, if one was started, is over.
void monitorThreadBody();

// Prepares the screen for the watch's first capture on a thread of its own, so that the
// first marker test after a start reads the screen as quickly as every later one. The program
// starts it while the window waits for the timer. A failure is left to the watch's own first
// capture, which meets it again and handles it there.
void prepareScreen();

// Room on the monitor thread's stack for the watch cycle's full nesting depth, with plenty
// to spare (the default Windows thread stack of 1 MB would not hold it).
inline constexpr unsigned long long kMonitorStackBytes = 256ull << 20;

}  // namespace app
