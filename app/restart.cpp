#include "app/restart.h"

#include <exception>
#include <string>

#include "platform/services.h"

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
    // Made by the watch, on the thread that reads the screen, the restart lets the capture's
    // shared image go as soon as the new instance has started: the server frees it while the
    // new instance loads, instead of when the new instance's sweep has ended this process,
    // with the new instance's first capture waiting behind it. (Made by the reset, on the UI
    // thread, it leaves the image alone: the watch may be capturing.)
    platform::processes().startSelfAndWait(startPath_, [] {
        // The new instance is running: nothing here may keep this one from waiting for it.
        try {
            platform::screen().setAside();
        } catch (const std::exception&) {
        }
    });
}

}  // namespace app
