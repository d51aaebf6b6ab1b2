// A stand-in for an agent's web dialer, for the end-to-end tests: a logo that looks the
// same on and off a call (the marker) and, after each call, a call-result panel with a
// default button that ends the wrap-up when double-clicked. Every event is reported on
// standard output with the milliseconds since start:
//   ready marker X Y button X Y      screen points of the two spots
//   panel shown T covered C          C=1: a pop-up covers the logo meanwhile
//   double-click T                   the default button was double-clicked
//   panel hidden T
// Modes: "steady" keeps the panel up (for the guided setup); "calls" runs calls of
// --call-ms, each followed by a panel that stays until double-clicked (or --panel-ms
// passes); every --cover-every-th panel comes while the logo is covered, and with
// --cover-calls the logo is covered during the calls too (so that watching runs at full
// pace between panels).
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

QElapsedTimer sinceStart;

void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void paint(QWidget* widget, const char* colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

class DefaultButton : public QFrame {
public:
    explicit DefaultButton(QWidget* parent) : QFrame(parent) { paint(this, "#16a34a"); }

protected:
    // Like a web button: darker under the pointer.
    void enterEvent(QEnterEvent*) override { paint(this, "#0f7a34"); }
    void leaveEvent(QEvent*) override { paint(this, "#16a34a"); }
    // Taking the presses is what makes the second press of a pair a double-click here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        report(QString("double-click %1").arg(sinceStart.elapsed()));
        hide();
        paint(this, "#16a34a");
        report(QString("panel hidden %1").arg(sinceStart.elapsed()));
    }
};

int argument(const QStringList& args, const QString& name, int fallback) {
    int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    sinceStart.start();
    const QStringList args = application.arguments();
    const bool calls = args.contains("calls");
    const int callMs = argument(args, "--call-ms", 2000);
    const int panelMs = argument(args, "--panel-ms", 6000);
    const int coverEvery = argument(args, "--cover-every", 0);
    const bool coverCalls = args.contains("--cover-calls");

    QWidget window;
    window.setWindowTitle("Sample Dialer");
    paint(&window, "#e5e7eb");
    window.resize(640, 420);
    auto* header = new QFrame(&window);
    header->setGeometry(0, 0, 640, 60);
    paint(header, "#1f3a5f");
    auto* logo = new QFrame(header);
    logo->setGeometry(12, 10, 60, 40);
    paint(logo, "#f59e0b");
    auto* cover = new QFrame(&window);
    cover->setGeometry(0, 0, 200, 80);
    paint(cover, "#ffffff");
    cover->hide();
    auto* button = new DefaultButton(&window);
    button->setGeometry(240, 200, 160, 60);
    if (calls) button->hide();

    window.move(100, 100);
    window.show();
    QTimer::singleShot(800, [&] {
        const QPoint marker = logo->mapToGlobal(logo->rect().center());
        const QPoint target = button->mapToGlobal(button->rect().center());
        report(QString("ready marker %1 %2 button %3 %4").arg(marker.x()).arg(marker.y()).arg(target.x()).arg(target.y()));
    });
    if (!calls) return application.exec();

    int panels = 0;
    QTimer callEnds;
    QTimer panelTimesOut;
    callEnds.setSingleShot(true);
    panelTimesOut.setSingleShot(true);
    QObject::connect(&callEnds, &QTimer::timeout, [&] {
        ++panels;
        const bool covered = coverEvery > 0 && panels % coverEvery == 0;
        cover->setVisible(covered);
        cover->raise();
        button->show();
        report(QString("panel shown %1 covered %2").arg(sinceStart.elapsed()).arg(covered ? 1 : 0));
        panelTimesOut.start(covered ? panelMs / 2 : panelMs);
    });
    QObject::connect(&panelTimesOut, &QTimer::timeout, [&] {
        if (button->isVisible()) {
            button->hide();
            report(QString("panel hidden %1").arg(sinceStart.elapsed()));
        }
    });
    // The next call starts once the panel is gone.
    QTimer watchPanel;
    QObject::connect(&watchPanel, &QTimer::timeout, [&] {
        if (!button->isVisible() && !callEnds.isActive()) {
            cover->setVisible(coverCalls);
            cover->raise();
            panelTimesOut.stop();
            callEnds.start(callMs);
        }
    });
    watchPanel.start(20);
    return application.exec();
}
