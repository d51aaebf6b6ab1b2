#include "ui/qt_window.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/services.h"
#include "ui/audio_monitor_gui.h"

namespace ui {
namespace {
// The status colour of a trouble: the console's colour for errors.
constexpr const char* kTroubleColour = "#f38ba8";
}  // namespace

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

void QtWindow::attach(AudioMonitorGUI& gui) {
    gui_ = &gui;
    gui_->root->installEventFilter(this);
    followVisibility();
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        followVisibility();
        break;
    case QEvent::WindowActivate:
        if (opened_) opened_();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

namespace {
qint64 steadyMilliseconds() {
    static const QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return since.elapsed();
}
}  // namespace

void QtWindow::followVisibility() {
    const bool unseen = !gui_->root->isVisible() || gui_->root->isMinimized();
    {
        std::lock_guard lock(mutex_);
        keeping_ = unseen;
    }
    if (unseen) {
        onScreenSince_.reset();
    } else if (!onScreenSince_) {
        onScreenSince_ = steadyMilliseconds();
    }
    if (!unseen) appendKeptLines();
    tellTheDesktop();
}

void QtWindow::tellTheDesktop() {
    if (!asking_ && !toldAsking_) return;
    // Not before the window is on the desktop: its native window would be made too early, and
    // the first showing writes the window's hints anew.
    if (!gui_->root->isVisible()) return;
    QWindow* handle = gui_->root->windowHandle();
    if (handle == nullptr) return;
    // Qt's own requests for the window (its hints, its state) reach the server first, so
    // that they cannot write over the request.
    QGuiApplication::sync();
    try {
        platform::attention().demand(static_cast<std::uintptr_t>(handle->winId()), asking_);
        toldAsking_ = asking_;
    } catch (const std::exception&) {
        // The status says it all the same; the next change of the window's state tries again.
    }
}

void QtWindow::showTrouble(const std::string& status, bool askingForAttention) {
    inOrder([&] {
        trouble_ = status;
        asking_ = askingForAttention;
        if (status.empty()) {
            std::string set, colour;
            {
                std::lock_guard lock(mutex_);
                set = status_;
                colour = statusColour_;
            }
            gui_->update_status(set, colour);
        } else {
            gui_->update_status(status, kTroubleColour);
        }
        tellTheDesktop();
    });
}

double QtWindow::secondsOnScreen() const {
    return onScreenSince_ ? static_cast<double>(steadyMilliseconds() - *onScreenSince_) / 1000 : 0;
}

calibration::WindowPlacement QtWindow::placement() {
    calibration::WindowPlacement placed;
    onUiThread([&] {
        QWidget* root = gui_->root;
        placed.minimised = !root->isVisible() || root->isMinimized();
        placed.x = root->x();
        placed.y = root->y();
        placed.width = root->width();
        placed.height = root->height();
    });
    return placed;
}

void QtWindow::showFirst(const std::optional<calibration::WindowPlacement>& handedOn) {
    QWidget* root = gui_->root;
    if (handedOn && handedOn->minimised) {
        // Mapped iconic from the start (X11: the initial state in WM_HINTS; Windows:
        // SW_SHOWMINNOACTIVE): never on screen, never raised, never activated. Qt's Windows
        // plugin shows a window that must not take the keyboard with SW_SHOWNOACTIVATE, which
        // shows it restored whatever its state: the native window is made without that
        // attribute (a minimised window takes no keyboard anyway) and gets it back at once.
        const bool withoutActivating = root->testAttribute(Qt::WA_ShowWithoutActivating);
        root->setAttribute(Qt::WA_ShowWithoutActivating, false);
        root->showMinimized();
        root->setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
        return;
    }
    if (handedOn) {
        const QRect frame(handedOn->x, handedOn->y, handedOn->width, handedOn->height);
        const auto screens = QGuiApplication::screens();
        const bool fits = handedOn->width > 0 && handedOn->height > 0 &&
                          std::any_of(screens.begin(), screens.end(),
                                      [&](const QScreen* screen) { return screen->geometry().contains(frame); });
        if (fits) {
            root->resize(handedOn->width, handedOn->height);
            root->move(handedOn->x, handedOn->y);
        }
    }
    root->show();
}

void QtWindow::appendKeptLines() {
    std::vector<Line> lines;
    {
        std::lock_guard lock(mutex_);
        lines.swap(kept_);
    }
    for (const auto& line : lines) gui_->logAt(QDateTime::fromMSecsSinceEpoch(line.at).time(), line.message, line.tag);
}

void QtWindow::inOrder(const std::function<void()>& call) {
    if (gui_ == nullptr) throw std::logic_error("the main window is not built yet");
    onUiThread([&] {
        appendKeptLines();
        call();
    });
}

void QtWindow::log(const std::string& message, const std::string& tag) {
    {
        std::lock_guard lock(mutex_);
        if (keeping_) {
            kept_.push_back({QDateTime::currentMSecsSinceEpoch(), message, tag});
            return;
        }
    }
    inOrder([&] { gui_->log(message, tag); });
}

void QtWindow::update_status(const std::string& status, const std::string& color) {
    {
        std::lock_guard lock(mutex_);
        if (status == status_ && color == statusColour_) return;
        status_ = status;
        statusColour_ = color;
    }
    inOrder([&] {
        if (trouble_.empty()) gui_->update_status(status, color);
    });
}

void QtWindow::show_default_image() { inOrder([&] { gui_->show_default_image(); }); }
void QtWindow::show_micOn_image() { inOrder([&] { gui_->show_micOn_image(); }); }
void QtWindow::show_dialer_image() { inOrder([&] { gui_->show_dialer_image(); }); }
void QtWindow::show_dispo_image() { inOrder([&] { gui_->show_dispo_image(); }); }

void QtWindow::minimise() {
    inOrder([&] {
        // Minimising tells each child widget that the pointer left it, and for each asks the X
        // server where the pointer is (some twenty round trips while the monitor thread waits)
        // when the pointer was over the window. It leaves the window first, once for all.
        if (QWindow* handle = gui_->root->windowHandle()) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(handle, &leave);
        }
        gui_->root->showMinimized();
    });
}

void QtWindow::restore() {
    inOrder([&] {
        gui_->root->showNormal();
        gui_->root->raise();
        gui_->root->activateWindow();
    });
}

void QtWindow::keepOnTop() {
    // Set on the native window so that it is not hidden and recreated.
    inOrder([&] {
        if (QWindow* handle = gui_->root->windowHandle()) handle->setFlag(Qt::WindowStaysOnTopHint, true);
    });
}

}  // namespace ui
