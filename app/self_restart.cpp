#include "app/self_restart.h"

#include <algorithm>
#include <string>

#include "app/handover.h"
#include "app/start_error.h"
#include "platform/services.h"
#include "watch/attention.h"
#include "watch/stale_setup.h"
#include "watch/statistics.h"

namespace app {
namespace {

// Why a new instance ended without ending this one: the last reason it wrote to the
// start-error log, or else how it ended.
std::string whyItEnded(std::uintmax_t logSizeBefore, int status) {
    if (const auto reason = lastStartErrorSince(logSizeBefore)) return *reason;
    if (status < 0) return "it was ended by signal " + std::to_string(-status);
    return "it ended with exit status " + std::to_string(status);
}

}  // namespace

double SelfRestart::waitAfter(int failures) {
    double wait = 0;
    for (int i = 0; i < failures && wait < kLongestWait; ++i) wait = wait == 0 ? 1 : wait * 2;
    return wait < kLongestWait ? wait : kLongestWait;
}

void SelfRestart::watchBegan() {
    std::lock_guard lock(mutex_);
    watchBegan_ = platform::clock().now();
    watchFailed_ = false;
}

void SelfRestart::watchFailed(const std::string& reason, double lastedSeconds) {
    {
        std::lock_guard lock(mutex_);
        watchFailed_ = true;
        failureBegan_ = platform::clock().now() - lastedSeconds;
    }
    appendStartErrorLine("Watching failed: " + reason);
}

void SelfRestart::restart_script() { restart(false); }
void SelfRestart::restartAtTheLimit() { restart(true); }

void SelfRestart::restart(bool atTheLimit) {
    int failedInARow = 0;
    {
        std::lock_guard lock(mutex_);
        const bool failedSoon =
            !atTheLimit && watchFailed_ && watchBegan_ && failureBegan_ - *watchBegan_ < kFailedWatchSeconds;
        failedInARow = failedSoon ? std::min(failedInARow_ + 1, kLongestFailureStreak) : 0;
    }
    const double wait = atTheLimit ? 0 : waitAfter(std::min(failedInARow + cameBack_, kLongestFailureStreak));
    // A streak that has reached the longest wait will not end by itself: the agent is asked
    // to look, until an instance watches for good again.
    if (wait >= kLongestWait) {
        watch::troubleHolds(watch::Trouble::LongestWait);
    } else if (wait == 0) {
        watch::troubleGone(watch::Trouble::LongestWait);
    }
    if (wait > 0) {
        const std::string seconds = std::to_string(static_cast<int>(wait));
        if (cameBack_ > 0) {
            calibration::window().log("Restart came back (" + whyCameBack_ + "); waiting " + seconds + " s before the next",
                                   "warning");
        } else {
            calibration::window().log("Watching failed soon after it began, " + std::to_string(failedInARow) +
                                       (failedInARow == 1 ? " time" : " times") + " in a row; waiting " + seconds +
                                       " s before restarting",
                                   "warning");
        }
        platform::clock().sleep(wait);
    }
    // Counted before the start: a restart that succeeds never gets back here, and one that
    // fails to start goes to the caller with the count already raised.
    if (cameBack_ < kLongestFailureStreak) ++cameBack_;
    whyCameBack_ = "the new instance could not be started";
    // Before the new instance starts, so that it reads today's counts as they stand now.
    watch::saveStatistics();
    const std::string handover = handoverText(
        {calibration::window().placement(), failedInARow, watch::troublesToHandOn(), watch::staleClocksToHandOn()});
    const std::uintmax_t logSize = startErrorLogSize();
    const int status = platform::processes().startSelfAndWait(startPath_, {{kHandoverVariable, handover}});
    whyCameBack_ = whyItEnded(logSize, status);
}

}  // namespace app
