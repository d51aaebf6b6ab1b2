#include "app/statistics_box.h"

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

}  // namespace

void keepStatisticsBox(AudioMonitorGUI& gui) {
    watch::loadStatistics();
    showToday(gui);
    auto* everySecond = new QTimer(gui.root);
    QObject::connect(everySecond, &QTimer::timeout, [&gui] {
        watch::keepStatistics();
        if (gui.root->isVisible() && !gui.root->isMinimized()) showToday(gui);
    });
    everySecond->start(1000);
}

}  // namespace app
