#include "app/monitor.h"

#include <exception>
#include <string>

#include "app/instance_sweep.h"
#include "app/nesting.h"
#include "calibration/setup.h"
#include "calibration/store.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "ui/window.h"
#include "watch/watch_cycle.h"

namespace app {
namespace {

void say(const std::string& line) { platform::output().writeLine(line); }

// A value the file did not set is written as an empty line.
void sayValue(const std::optional<std::string>& value) { say(value.value_or("")); }

}  // namespace

void run_monitoring() { platform::startDetachedThread(kMonitorStackBytes, monitorThreadBody); }

void monitorThreadBody() {
    try {
        killOldExe();
    } catch (const std::exception& error) {
        // Without this line the window would show the monitoring image with nothing
        // happening and nothing said.
        try {
            ui::window().log(std::string("Monitoring stopped: ") + error.what() +
                                 ". Press \"Reset Coordinates\" to set up again.",
                             "error");
        } catch (...) {
        }
    }
}

void killOldExe() {
    NestingLevel level;
    ui::window().minimise();
    kill_old_processes(platform::kExecutableFileName);
    checkCoords();
}

void checkCoords() {
    NestingLevel level;
    calibration::SCRIPT_DIR();
    if (calibration::coordsFileExists()) {
        say("found");
        ui::window().log("Coordinates Found.", "success");
        ui::window().show_micOn_image();
        calibration::load_global_variables_from_file(calibration::completed_coords_path());
        sayValue(calibration::collectColor6);
        sayValue(calibration::collectColor8);
        sayValue(calibration::targetX3);
        sayValue(calibration::targetY3);
        sayValue(calibration::targetX4);
        sayValue(calibration::targetY4);
        watch::checkColor();
        return;
    }
    ui::window().restore();
    ui::window().show_dialer_image();
    ui::window().update_status("CUSTOMIZING", "#89dceb");
    ui::window().log("Coordinates Not Found:", "warning");
    calibration::getButton3();
    calibration::getButton4();
    ui::window().show_default_image();
    ui::window().minimise();
    checkCoords();
}

}  // namespace app
