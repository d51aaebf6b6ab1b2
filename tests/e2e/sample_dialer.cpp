// A stand-in for an agent's web dialer, for the end-to-end tests: a logo that looks the
// same on and off a call (the marker) and, after each call, a call-result panel with a
// default button that ends the wrap-up when double-clicked. Every event is reported on
// standard output with the milliseconds since start:
//   ready marker X Y button X Y      screen points of the two spots
//   panel shown T covered C          C=1: a pop-up covers the logo meanwhile
//   double-click T                   the default button was double-clicked
//   panel hidden T
//   press T X Y button B panel P gone G
//                                    a left press at screen point (X, Y); B=1 on the default
//                                    button, P=1 while a panel shows; G: the milliseconds
//                                    since the agent's last pick was on screen (-1: none yet)
//   typed T TEXT                     a key pressed in the dialer, with the text it gives
// Modes: "steady" keeps the panel up (for the guided setup); "calls" runs calls of
// --call-ms, each followed by a panel that stays until double-clicked (or --panel-ms
// passes); every --cover-every-th panel comes while the logo is covered, and with
// --cover-calls the logo is covered during the calls too (so that watching runs at full
// pace between panels). With --pick-ms MIN-MAX the agent picks a result by hand that long
// after each panel appears (the panel goes without a double-click, and is off the screen
// before the dialer takes it for gone, so that a press made on what the screen showed until
// then can be told from one made later); with --fade-ms the
// default button fades into its hover colour over that time, as web buttons do. --at X,Y
// places the window there (100,100 otherwise) and keeps it there.
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

QElapsedTimer sinceStart;
// When the agent's last pick was on the screen, in sinceStart's milliseconds; -1: none yet.
qint64 pickedAt = -1;

// Paints the window now and waits until the X server has drawn it: what the screen shows
// from then on is the window as it is.
void drawnNow(QWidget* window) {
    window->repaint();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return;
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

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

const QColor kAway("#16a34a");
const QColor kHover("#0f7a34");

class DefaultButton : public QFrame {
public:
    DefaultButton(QWidget* parent, int fadeMs) : QFrame(parent), fadeMs_(fadeMs) {
        paint(this, "#16a34a");
        fade_.setInterval(15);
        QObject::connect(&fade_, &QTimer::timeout, [this] { step(); });
    }

protected:
    // Like a web button: darker under the pointer, at once or over fadeMs.
    void enterEvent(QEnterEvent*) override { fadeTo(1); }
    void leaveEvent(QEvent*) override { fadeTo(0); }
    // Taking the presses is what makes the second press of a pair a double-click here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        report(QString("double-click %1").arg(sinceStart.elapsed()));
        hide();
        report(QString("panel hidden %1").arg(sinceStart.elapsed()));
    }
    void hideEvent(QHideEvent*) override {
        fade_.stop();
        level_ = target_ = 0;
        paint(this, "#16a34a");
    }

private:
    void fadeTo(double target) {
        target_ = target;
        if (fadeMs_ <= 0) {
            level_ = target;
            showLevel(level_);
            return;
        }
        clock_.start();
        from_ = level_;
        fade_.start();
        step();
    }
    void step() {
        const double done = std::min(1.0, static_cast<double>(clock_.elapsed()) / fadeMs_);
        level_ = from_ + (target_ - from_) * done;
        showLevel(level_);
        if (done >= 1.0) fade_.stop();
    }
    void showLevel(double level) {
        auto mix = [level](int away, int hover) { return static_cast<int>(away + (hover - away) * level + 0.5); };
        QColor colour(mix(kAway.red(), kHover.red()), mix(kAway.green(), kHover.green()),
                      mix(kAway.blue(), kHover.blue()));
        paint(this, colour.name().toUtf8().constData());
    }

    int fadeMs_;
    QTimer fade_;
    QElapsedTimer clock_;
    double level_ = 0;
    double from_ = 0;
    double target_ = 0;
};

// Reports every left press and every key in the dialer, wherever it lands.
class InputReporter : public QObject {
public:
    InputReporter(QWidget* button) : button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button_->window()->windowHandle()) return false;
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (!text.isEmpty()) report(QString("typed %1 %2").arg(sinceStart.elapsed()).arg(text));
            return false;
        }
        if (event->type() != QEvent::MouseButtonPress) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPoint at = mouse->globalPosition().toPoint();
        const bool onButton = button_->isVisible() && button_->rect().contains(button_->mapFromGlobal(at));
        report(QString("press %1 %2 %3 button %4 panel %5 gone %6")
                   .arg(sinceStart.elapsed())
                   .arg(at.x())
                   .arg(at.y())
                   .arg(onButton ? 1 : 0)
                   .arg(button_->isVisible() ? 1 : 0)
                   .arg(pickedAt < 0 ? -1 : sinceStart.elapsed() - pickedAt));
        return false;
    }

private:
    QWidget* button_;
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
    const int fadeMs = argument(args, "--fade-ms", 0);
    int pickAt = args.indexOf("--pick-ms");
    const QStringList pick = pickAt >= 0 && pickAt + 1 < args.size() ? args[pickAt + 1].split('-') : QStringList();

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
    auto* button = new DefaultButton(&window, fadeMs);
    button->setGeometry(240, 200, 160, 60);
    if (calls) button->hide();

    // --at X,Y: placed there, and put back there when the screen changes size (the window
    // manager moves a window that a smaller screen no longer holds). Qt takes a move to where
    // it believes the window already is for nothing, hence the step beside it first.
    const int at = args.indexOf("--at");
    const QStringList place = at >= 0 && at + 1 < args.size() ? args[at + 1].split(',') : QStringList{"100", "100"};
    const QPoint home(place.value(0).toInt(), place.value(1).toInt());
    window.move(home);
    window.show();
    if (at >= 0) {
        QObject::connect(QGuiApplication::primaryScreen(), &QScreen::virtualGeometryChanged, [&] {
            QTimer::singleShot(300, [&] {
                window.move(home + QPoint(1, 0));
                QTimer::singleShot(100, [&] { window.move(home); });
            });
        });
    }
    InputReporter reporter(button);
    window.windowHandle()->installEventFilter(&reporter);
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
        if (pick.size() == 2) {
            // The agent's own pick: somewhere between the two times, the same run after run.
            const int low = pick[0].toInt();
            const int high = pick[1].toInt();
            panelTimesOut.start(low + (panels * 97) % (high - low + 1));
        } else {
            panelTimesOut.start(covered ? panelMs / 2 : panelMs);
        }
    });
    QObject::connect(&panelTimesOut, &QTimer::timeout, [&] {
        if (button->isVisible()) {
            button->hide();
            if (pick.size() == 2) {
                drawnNow(&window);
                pickedAt = sinceStart.elapsed();
            }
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
