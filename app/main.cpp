// Clerivo: watches the dialer and double-clicks its default disposition button.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/handover.h"
#include "app/monitor.h"
#include "app/paint_failure.h"
#include "app/process_objects.h"
#include "app/self_restart.h"
#include "app/start_error.h"
#include "app/wayland_session.h"
#include "calibration/setup.h"
#include "calibration/shell.h"
#include "platform/sdl/audio.h"
#include "platform/session_end.h"
#include "platform/services.h"
#include "storage/storage.h"
#include "ui/audio_monitor_gui.h"
#include "ui/qt_window.h"
#include "ui/statistics_box.h"
#include "watch/attention.h"
#include "watch/nesting.h"
#include "watch/stale_setup.h"
#include "watch/statistics.h"

#if defined(CLERIVO_PLATFORM_X11)
#include <csignal>

#include "platform/x11/connection.h"
#include "platform/x11/services.h"
namespace chosen = platform::x11;
namespace {
void beforeApplication() {
    // Standard output is only for whoever watches the diagnostic lines: when it is a pipe
    // whose reader went away, a line is dropped rather than the process ended.
    std::signal(SIGPIPE, SIG_IGN);
    // Said plainly, rather than by Qt's abort, when the display is not there (it may have
    // gone while the instance before started this one).
    platform::x11::requireDisplay();
    // The adapters and the window both work on X11: on a Wayland session too, the window is
    // an XWayland window unless the user chose a Qt platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
}
// Qt's xcb plugin sets its own X error handlers while the application object is built; the
// adapters' go on top of them.
void afterApplication() { platform::x11::installErrorHandlers(); }
}  // namespace
#elif defined(CLERIVO_PLATFORM_WIN32)
#include "platform/win32/services.h"
namespace chosen = platform::win32;
namespace {
void beforeApplication() { platform::win32::setAppUserModelId(L"" CLERIVO_APP_USER_MODEL_ID); }
void afterApplication() {}
}  // namespace
#else
#error "CLERIVO_PLATFORM names no platform this entry knows"
#endif

namespace {
// How long the window must have been on screen before "Reset Coordinates" takes a press, as
// browsers guard their permission prompts.
constexpr double kResetGuardSeconds = 1.0;

#if defined(CLERIVO_TEST_NESTING_LIMIT)
// A test build's program restarts sooner, so that its tests see restarts in seconds.
constexpr int kProgramNestingLimit = CLERIVO_TEST_NESTING_LIMIT;
static_assert(kProgramNestingLimit >= 100 && kProgramNestingLimit <= watch::kNestingLimit,
              "a test build's nesting limit leaves room for the levels beneath the watch");
#else
constexpr int kProgramNestingLimit = watch::kNestingLimit;
#endif

// Set when the program loads, before anything else runs.
const bool nestingLimitSet = (watch::setNestingLimit(kProgramNestingLimit), true);

// The monitor thread and a setup listener may be waiting anywhere, also on the window: end
// at once, before the window, the application object or any static is destroyed under them.
[[noreturn]] void endProcess(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// A library that ends the process with exit() (Qt's xcb plugin does when its connection to
// the X server breaks) ends it the same way: exit() would destroy what the monitor thread is
// using, and two threads running the exit handlers at once free the same memory twice.
void endAtExit() { endProcess(EXIT_FAILURE); }

}  // namespace

int main(int argc, char** argv) {
    (void)nestingLimitSet;
    try {
        // Every service at once, before anything can fail: a start error goes to the data
        // directory. The window and the restart take what they need from Qt once it is there.
        platform::Services services = chosen::services();
        static platform::sdl::SdlAudio audio;
        static app::SelfRestart restart;
        static ui::QtWindow reporting;
        services.audio = &audio;
        platform::install(services);
        calibration::installShell({.window = &reporting, .restart = &restart});
        // What a write cut short by a kill left behind, before this start writes its own.
        storage::removeAbandonedPartials();

        // What the instance whose restart started this one handed on; taken out of the
        // environment, so that only a restart ever passes it on.
        const std::optional<app::Handover> handedOn =
            app::parseHandover(qEnvironmentVariable(app::kHandoverVariable).toStdString());
        qunsetenv(app::kHandoverVariable);

        beforeApplication();
        QApplication application(argc, argv);
        afterApplication();
        platform::callAtSessionEnd(watch::saveStatisticsAtEnd);
        app::reportUnpaintableDisplay();
        // Argument 0 as this instance was given it. On Windows Qt reads it from the wide
        // command line, where argv holds the ANSI code page's rendering of it.
        restart.startFrom(QCoreApplication::arguments().value(0).toStdString(),
                          handedOn ? handedOn->failedInARow : 0);
        QWidget window;
        // The agent types in other windows while Clerivo starts, once a minute at each restart:
        // the window shows itself without taking the keyboard (set before its native window
        // exists, which takes the attribute when it is made).
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        root = &window;
        AudioMonitorGUI built(root);
        gui = &built;
        // Today's counts from the instance before this one, written back at once in the event
        // loop before the watch begins (which finds out whether the file can be saved): a file
        // that cannot be saved is said in this instance's console from its start, not only in
        // the last line before its restart.
        watch::loadStatistics();
        QTimer::singleShot(0, gui->root, [] { watch::saveStatistics(); });
        ui::keepStatisticsBox(*gui, watch::todaysStatistics, watch::keepStatistics);
        reporting.attach(*gui);
        QObject::connect(gui->reset_button, &QPushButton::clicked, [] {
            // A press meant for whatever was there a moment before (the window had just shown
            // itself under the agent's hand) must not wipe the setup.
            if (reporting.secondsOnScreen() < kResetGuardSeconds) {
                reporting.log("Reset ignored: the window had only just appeared", "warning");
                return;
            }
            calibration::write_slogan();
        });
        // Opening the window is how the agent answers a request for attention.
        reporting.whenOpened([] { watch::agentOpenedTheWindow(); });

        // A window the agent left shown stays shown across the restart: no minimise after it.
        const bool minimiseFirst = !handedOn || handedOn->window.minimised;
        QTimer::singleShot(1000, [minimiseFirst] { app::run_monitoring(minimiseFirst); });
        reporting.update_status("INITIALIZING", "#89dceb");
        reporting.showFirst(handedOn ? std::optional(handedOn->window) : std::nullopt);
        // The new window asks again for what the one before asked for and the agent has not seen.
        if (handedOn) watch::takeHandedOnTroubles(handedOn->troubles);
        // The watch goes on counting how long a stored point has not shown, across the restart.
        if (handedOn) watch::takeHandedOnStaleClocks(handedOn->staleClocks);
        app::warnOfWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
        std::atexit(endAtExit);
        const int status = application.exec();
        // The window was closed: what was counted since the last write goes to the file.
        watch::saveStatistics();
        endProcess(status);
    } catch (const std::exception& error) {
        app::reportStartError(error.what());
    }
    endProcess(1);
}
