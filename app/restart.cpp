#include "app/restart.h"

#include <string>

#include "platform/services.h"
#include "watch/statistics.h"

namespace app {

double SelfRestart::waitAfter(int cameBack) {
    double wait = 0;
    for (int i = 0; i < cameBack && wait < kLongestWait; ++i) wait = wait == 0 ? 1 : wait * 2;
    return wait < kLongestWait ? wait : kLongestWait;
}

void SelfRestart::restart_script() {
    if (const double wait = waitAfter(cameBack_); wait > 0) {
        platform::window().log("Restart came back; waiting " + std::to_string(static_cast<int>(wait)) +
                                   " s before the next",
                               "warning");
        platform::clock().sleep(wait);
    }
    // Counted before the start: a restart that succeeds never gets back here, and one that
    // fails to start goes to the caller with the count already raised.
    ++cameBack_;
    // Before the new instance starts, so that it reads today's counts as they stand now.
    watch::saveStatistics();
    platform::processes().startSelfAndWait(startPath_);
}

}  // namespace app
