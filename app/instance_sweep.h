#pragma once

#include <string>

namespace app {

// Ends every older running instance of the executable (on this desktop), the running one
// last if a newer one runs, then runs the coordinate check.
void kill_old_processes(const std::string& process_name);

// A start time laid out like "Wed Dec  2 14:03:27 2026", in local time.
std::string formatCreated(double secondsSinceEpoch);

}  // namespace app
