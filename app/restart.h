#pragma once

#include <atomic>
#include <string>

#include "platform/restart.h"

namespace app {

// The self-restart: starts this program's executable with argument 0 exactly as this
// instance was given it, and waits for the new instance, whose sweep ends this one.
//
// A restart that comes back (the new instance ended, or could not be started, without ending
// this one) would otherwise be followed by the next at once: a start that fails every time
// (a full disk, say) would then start new instances as fast as they can fail. So each restart
// after one that came back first waits, 1 s and then twice as long each time, up to 60 s.
class SelfRestart : public platform::Restart {
public:
    SelfRestart() = default;
    explicit SelfRestart(std::string startPath) : startPath_(std::move(startPath)) {}
    // Argument 0 as this instance was given it, once the program can read it (before any
    // restart can be made).
    void startFrom(std::string startPath) { startPath_ = std::move(startPath); }
    void restart_script() override;

    static constexpr double kLongestWait = 60;
    // The wait before a restart after this many restarts came back (0 when none has).
    static double waitAfter(int cameBack);

private:
    std::string startPath_;
    // Restarts are made by the watch on the monitor thread and by the reset on the UI thread.
    std::atomic<int> cameBack_{0};
};

}  // namespace app
