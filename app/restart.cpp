#include "app/restart.h"

#include <exception>

#include "platform/services.h"
#include "watch/statistics.h"

namespace app {

void SelfRestart::restart_script() {
    // Before the new instance starts, so that it reads today's counts as they stand now.
    watch::saveStatistics();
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
