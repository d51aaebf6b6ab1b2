#pragma once

#include "storage/statistics_file.h"

namespace watch {

// What the statistics box shows: the marker tests and the double-clicks on the default button
// made today, since local midnight, by this instance and by those before it today, and by the
// instances on the user's other desktops that share the data directory, as of this instance's
// last write. A count stays at the largest value once there.
using Statistics = storage::DayCounts;

// Takes the counts from the file (storage::statistics_path) when it holds today's; a file of
// another day, a damaged or a missing one, or anything but a small plain file, leaves them at
// zero, without a word. At start, before the watch begins. Each write adds what this instance
// counted since its last one to what the file holds then (storage::addToStatistics).
void loadStatistics();

// The watch counts on the monitor thread: a marker test made, a double-click made.
void countCheck();
void countAlert();

// Today's counts; any thread.
Statistics todaysStatistics();

// Once a second: starts the counts from zero when local midnight has passed, and writes them
// to the file when they changed and a minute has passed since it was last written.
void keepStatistics();

// Writes the counts to the file now (before a restart, so that the new instance goes on from
// them, and when the window closes). A write that fails stops nothing: the console and
// standard output say "Statistics cannot be saved: <why>", once for each new reason.
void saveStatistics();

// The same as the process ends (a signal, the end of the session, the X display gone): with
// nothing said, for the window may be past drawing.
void saveStatisticsAtEnd();

}  // namespace watch
