// Clerivo: watches the dialer and double-clicks its default disposition button.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/monitor.h"
#include "app/nesting.h"
#include "app/process_objects.h"
#include "app/restart.h"
#include "platform/install.h"
#include "ui/audio_monitor_gui.h"
#include "ui/qt_window.h"

namespace {
// Set when the program loads, before anything else runs.
const bool nestingLimitSet = (app::setNestingLimit(app::kNestingLimit), true);

// The monitor thread and a setup listener may be waiting anywhere, also on the window: end
// at once, before the window, the application object or any static is destroyed under them.
[[noreturn]] void endProcess(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    (void)nestingLimitSet;
    app::setStartPath(argc > 0 ? argv[0] : "");
    try {
        platform::installPlatformServices();
        QApplication application(argc, argv);
        QWidget window;
        root = &window;
        AudioMonitorGUI built(root);
        gui = &built;
        ui::QtWindow reporting(*gui);
        ui::setWindow(&reporting);
        QTimer::singleShot(1000, [] { app::run_monitoring(); });
        gui->update_status("INITIALIZING", "#89dceb");
        root->show();
        endProcess(application.exec());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Clerivo could not start: %s\n", error.what());
    }
    endProcess(1);
}
