#pragma once

#include <string>

namespace app {

// Ends every older running instance of the executable (on this desktop), the running one
// last if a newer one runs, and says that the coordinate check comes next.
void kill_old_processes(const std::string& process_name);

// Whether a process of that executable file name is an instance of this program: the name
// the program is built with (process_name), or the file name it runs from now (a copy saved as
// "Clerivo (1).exe"), either in any case, and nothing else ("OldClerivo.exe" is another program).
bool isThisProgram(const std::string& name, const std::string& process_name, const std::string& ownFileName);

// A start time laid out like "Wed Dec  2 14:03:27 2026", in local time.
std::string formatCreated(double secondsSinceEpoch);

}  // namespace app
