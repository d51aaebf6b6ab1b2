#include "ui/statistics_box.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "ui/audio_monitor_gui.h"

namespace ui {
namespace {

using Today = std::function<storage::DayCounts()>;

void showToday(AudioMonitorGUI& gui, const Today& today) {
    const storage::DayCounts counts = today();
    gui.show_statistics(counts.checks, counts.alerts);
}

bool seen(const AudioMonitorGUI& gui) { return gui.root->isVisible() && !gui.root->isMinimized(); }

// The box is not redrawn while the window is minimised or hidden; when it shows again, it
// shows today's counts at once, not those of when it went.
class OnShowing : public QObject {
public:
    OnShowing(AudioMonitorGUI& gui, Today today) : QObject(gui.root), gui_(gui), today_(std::move(today)) {
        gui.root->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange) && seen(gui_)) {
            showToday(gui_, today_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AudioMonitorGUI& gui_;
    Today today_;
};

}  // namespace

void keepStatisticsBox(AudioMonitorGUI& gui, Today today, std::function<void()> keepCounts) {
    showToday(gui, today);
    new OnShowing(gui, today);
    auto* everySecond = new QTimer(gui.root);
    QObject::connect(everySecond, &QTimer::timeout, [&gui, today, keepCounts] {
        keepCounts();
        if (seen(gui)) showToday(gui, today);
    });
    everySecond->start(1000);
}

}  // namespace ui
