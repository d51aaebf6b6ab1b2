#include "app/monitor.h"

#include <exception>
#include <string>

#include "app/instance_sweep.h"
#include "app/start_error.h"
#include "calibration/color_text.h"
#include "calibration/setup.h"
#include "calibration/shell.h"
#include "calibration/store.h"
#include "platform/services.h"
#include "storage/storage.h"
#include "watch/attention.h"
#include "watch/nesting.h"
#include "watch/stale_setup.h"
#include "watch/watch_cycle.h"

namespace app {
namespace {

using platform::say;

// A value the file did not set is written as an empty line.
void sayValue(const std::optional<std::string>& value) { say(value.value_or("")); }

// A colour that no pixel can show leaves the watch saying "Dialer Not Visible" for ever, as
// if all were well; it runs all the same, and the user hears once what is wrong.
void reportUnmatchableColour(const calibration::StoredColour& colour, const char* name) {
    if (colour.rgb) return;
    calibration::window().log(std::string("The stored colour ") + name + " " + calibration::quoted(colour.text) +
                               " can never match a pixel: a colour is stored as \"(red, green, blue)\", each from 0 "
                               "to 255. Press \"Reset Coordinates\" to set up again.",
                           "error");
}

// The values the watch runs on. One that the watch could not run on keeps it from starting,
// and the error reaches the top of the monitor thread, which says what is wrong.
calibration::StoredValues checkLoadedValues() {
    const calibration::StoredValues stored = calibration::storedValues();
    reportUnmatchableColour(stored.markerAway, "collectColor6");
    reportUnmatchableColour(stored.buttonAway, "collectColor8");
    return stored;
}

}  // namespace

void run_monitoring(bool minimiseFirst) {
    platform::threads().startDetached(kMonitorStackBytes, [minimiseFirst] { monitorThreadBody(minimiseFirst); });
}

void monitorThreadBody(bool minimiseFirst) {
    try {
        killOldExe(minimiseFirst);
    } catch (const std::exception& error) {
        // Without this the window would show the monitoring image with nothing happening and
        // nothing said. The line goes where IT looks too: standard output and the start-error
        // log, which a windowed start has in place of a console.
        const std::string line = std::string("Monitoring stopped: ") + error.what() +
                                 ". Press \"Reset Coordinates\" to set up again.";
        try {
            calibration::window().show_default_image();
            watch::troubleHolds(watch::Trouble::MonitoringStopped);
        } catch (...) {
        }
        try {
            say(line);
        } catch (...) {
        }
        appendStartErrorLine(line);
        try {
            calibration::window().log(line, "error");
        } catch (...) {
        }
    }
}

void killOldExe(bool minimiseFirst) {
    watch::NestingLevel level;
    if (minimiseFirst) calibration::window().minimise();
    kill_old_processes(platform::executableFileName());
    // The check runs one level below the sweep's, where the sweep once called it, so that the
    // nesting limit comes after as many watch steps as it always has.
    watch::NestingLevel sweepsLevel;
    checkCoords();
}

void checkCoords() {
    watch::NestingLevel level;
    storage::SCRIPT_DIR();
    if (calibration::coordsFileExists()) {
        say("found");
        calibration::window().log("Coordinates Found.", "success");
        calibration::window().show_micOn_image();
        calibration::load_global_variables_from_file(calibration::completed_coords_path());
        sayValue(calibration::collectColor6);
        sayValue(calibration::collectColor8);
        sayValue(calibration::targetX3);
        sayValue(calibration::targetY3);
        sayValue(calibration::targetX4);
        sayValue(calibration::targetY4);
        const calibration::StoredValues stored = checkLoadedValues();
        calibration::restart().watchBegan();
        watch::checkColor(stored);
        return;
    }
    calibration::window().restore();
    calibration::window().show_dialer_image();
    calibration::window().update_status("CUSTOMIZING", "#89dceb");
    calibration::window().log("Coordinates Not Found:", "warning");
    watch::setupBegins();
    calibration::getButton3();
    calibration::getButton4();
    calibration::window().show_default_image();
    calibration::window().minimise();
    checkCoords();
}

}  // namespace app
