#include "ui/qt_window.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <exception>

#include "ui/audio_monitor_gui.h"

namespace ui {

void onUiThread(const std::function<void()>& call) {
    QCoreApplication* application = QCoreApplication::instance();
    if (QThread::currentThread() == application->thread()) {
        call();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        application,
        [&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void QtWindow::log(const std::string& message, const std::string& tag) {
    onUiThread([&] { gui_.log(message, tag); });
}

void QtWindow::update_status(const std::string& status, const std::string& color) {
    onUiThread([&] { gui_.update_status(status, color); });
}

void QtWindow::show_default_image() { onUiThread([&] { gui_.show_default_image(); }); }
void QtWindow::show_micOn_image() { onUiThread([&] { gui_.show_micOn_image(); }); }
void QtWindow::show_dialer_image() { onUiThread([&] { gui_.show_dialer_image(); }); }
void QtWindow::show_dispo_image() { onUiThread([&] { gui_.show_dispo_image(); }); }

void QtWindow::minimise() { onUiThread([&] { gui_.root->showMinimized(); }); }

void QtWindow::restore() {
    onUiThread([&] {
        gui_.root->showNormal();
        gui_.root->raise();
        gui_.root->activateWindow();
    });
}

void QtWindow::keepOnTop() {
    // Set on the native window so that it is not hidden and recreated.
    onUiThread([&] {
        if (QWindow* handle = gui_.root->windowHandle()) handle->setFlag(Qt::WindowStaysOnTopHint, true);
    });
}

}  // namespace ui
