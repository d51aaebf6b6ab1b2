#include "app/instance_sweep.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/services.h"
#include "watch/nesting.h"

namespace app {
namespace {

using platform::say;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string describe(const platform::ProcessRecord& process) {
    return "PID " + std::to_string(process.pid) + " (Created at " + formatCreated(process.startTime) + ")";
}

void endOldProcess(const platform::ProcessRecord& process) {
    say("Killing old process: " + describe(process));
    try {
        platform::processes().kill(process.pid, 9);
    } catch (const platform::KillError& error) {
        if (error.reason == platform::KillError::Reason::GoneOrDenied) {
            say("Could not kill process PID " + std::to_string(process.pid) + ". It might have already terminated.");
        } else {
            say("Error killing process PID " + std::to_string(process.pid) + ": " + error.what());
        }
    }
}

}  // namespace

std::string formatCreated(double secondsSinceEpoch) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t seconds = static_cast<std::time_t>(std::floor(secondsSinceEpoch));
    std::tm local = *std::localtime(&seconds);  // only the monitor thread asks
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday], months[local.tm_mon],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
    return text;
}

bool isThisProgram(const std::string& name, const std::string& process_name, const std::string& ownFileName) {
    const std::string low = lowered(name);
    return low == lowered(process_name) || low == lowered(ownFileName);
}

void kill_old_processes(const std::string& process_name) {
    watch::NestingLevel level;
    const platform::ThisProcess self = platform::processes().thisProcess();
    std::vector<platform::ProcessRecord> matches = platform::processes().list(
        [&](const std::string& name) { return isThisProgram(name, process_name, self.fileName); });
    if (matches.empty()) {
        say("No processes found matching '" + process_name + "'.");
        return;
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const auto& a, const auto& b) { return a.startTime > b.startTime; });
    say("Newest process found: " + describe(matches.front()));
    // Every older instance goes, so that one instance watches. When a newer one runs, this
    // instance is among the older ones: it ends the others first and itself last.
    std::vector<platform::ProcessRecord> older(matches.begin() + 1, matches.end());
    std::stable_partition(older.begin(), older.end(), [&](const auto& process) { return process.pid != self.pid; });
    for (const auto& process : older) endOldProcess(process);
    say("passing to check coords");
}

}  // namespace app
