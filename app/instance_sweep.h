#pragma once

#include <string>

namespace app {

// Ends the newest older running instance of the executable, then runs the coordinate check.
void kill_old_processes(const std::string& process_name);

// A start time laid out like "Wed Dec  2 14:03:27 2026", in local time.
std::string formatCreated(double secondsSinceEpoch);

}  // namespace app
