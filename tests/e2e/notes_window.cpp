// A window an agent types call notes into, for the end-to-end tests: it takes the keyboard
// focus it is given and tells each key. It keeps no text: laying out a line that grows with
// every key would soon fall behind the typing. Reports on standard output:
//   ready                  shown, active and holding the focus
//   typed TEXT             a key pressed in it, with the text it gives
//   inactive / active      the window lost or got back the keyboard
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Notes : public QWidget {
public:
    Notes() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!event->text().isEmpty()) report("typed " + event->text());
        event->accept();
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) report("active");
        if (event->type() == QEvent::WindowDeactivate) report("inactive");
        return QWidget::event(event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Notes notes;
    notes.setWindowTitle("Call Notes");
    notes.resize(500, 300);
    notes.move(50, 50);
    notes.show();
    notes.activateWindow();
    notes.setFocus();
    QTimer waitForFocus;
    QObject::connect(&waitForFocus, &QTimer::timeout, [&] {
        if (notes.isActiveWindow() && notes.hasFocus()) {
            waitForFocus.stop();
            report("ready");
        }
    });
    waitForFocus.start(50);
    return application.exec();
}
