#include "app/statistics_box.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "ui/audio_monitor_gui.h"
#include "watch/statistics.h"

namespace app {
namespace {

void showToday(AudioMonitorGUI& gui) {
    const watch::Statistics today = watch::todaysStatistics();
    gui.show_statistics(today.checks, today.alerts);
}

bool seen(const AudioMonitorGUI& gui) { return gui.root->isVisible() && !gui.root->isMinimized(); }

// The box is not redrawn while the window is minimised or hidden; when it shows again, it
// shows today's counts at once, not those of when it went.
class OnShowing : public QObject {
public:
    explicit OnShowing(AudioMonitorGUI& gui) : QObject(gui.root), gui_(gui) { gui.root->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange) && seen(gui_)) {
            showToday(gui_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AudioMonitorGUI& gui_;
};

}  // namespace

void keepStatisticsBox(AudioMonitorGUI& gui) {
    watch::loadStatistics();
    // Written once with the counts as loaded, in the event loop before the watch begins: a
    // file that cannot be saved is said in this instance's console from its start, not only
    // in the last line before its restart.
    QTimer::singleShot(0, gui.root, [] { watch::saveStatistics(); });
    showToday(gui);
    new OnShowing(gui);
    auto* everySecond = new QTimer(gui.root);
    QObject::connect(everySecond, &QTimer::timeout, [&gui] {
        watch::keepStatistics();
        if (seen(gui)) showToday(gui);
    });
    everySecond->start(1000);
}

}  // namespace app
