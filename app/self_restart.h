#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/handover.h"
#include "calibration/shell.h"

namespace app {

// The self-restart: starts this program's executable with argument 0 exactly as this
// instance was given it, and waits for the new instance, whose sweep ends this one. It hands
// the new instance where the window stands (app/handover.h), so that a restart is not seen.
//
// A restart must never storm. A failure that every new instance meets again (an X server
// without XTEST, a screen format that cannot be read) would otherwise restart once a second
// for ever: an instance whose watch fails within kFailedWatchSeconds of beginning (or meets
// then a failure that lasts until the watch gives up) counts as failed, and the count of
// failed instances in a row travels with the restart. After a failed instance the restart
// first waits 1 s, then twice as long after each further one, up to 60 s; an instance that
// watches longer, or reaches the nesting limit, ends the streak, and the limit's restart
// never waits. A restart that comes back (the new instance ended, or
// could not be started, without ending this one) counts the same way and says why.
class SelfRestart : public calibration::Restart {
public:
    SelfRestart() = default;
    explicit SelfRestart(std::string startPath) : startPath_(std::move(startPath)) {}
    // Argument 0 as this instance was given it, once the program can read it (before any
    // restart can be made), and the failed instances in a row before this one.
    void startFrom(std::string startPath, int failedInARow = 0) {
        startPath_ = std::move(startPath);
        failedInARow_ = std::clamp(failedInARow, 0, kLongestFailureStreak);
    }
    void restart_script() override;
    void restartAtTheLimit() override;
    void watchBegan() override;
    void watchFailed(const std::string& reason, double lastedSeconds = 0) override;

    static constexpr double kLongestWait = 60;
    static constexpr double kFailedWatchSeconds = 10;
    // The wait before a restart after this many failures in a row (0 when none).
    static double waitAfter(int failures);

private:
    void restart(bool atTheLimit);

    std::string startPath_;
    int failedInARow_ = 0;
    // Restarts are made by the watch on the monitor thread and by the reset on the UI thread.
    std::mutex mutex_;
    std::optional<double> watchBegan_;
    bool watchFailed_ = false;
    double failureBegan_ = 0;  // when the failure set in, on the clock
    std::atomic<int> cameBack_{0};
    std::string whyCameBack_;
};

}  // namespace app
