#include "platform/session_end.h"

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/services.h"
#include "platform/x11/connection.h"

namespace platform {
namespace {

void (*endAction)() = nullptr;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The self-pipe: the handler only writes the signal's number into it, which is safe in a
// signal handler; the end action runs on a thread of its own that reads it.
int signalPipe[2] = {-1, -1};

void onEndingSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Not on the UI thread: it may be held for seconds (the reset's wait, a restart started from
// it), and a logout must not wait for that.
void endOnSignals() {
    unsigned char number = 0;
    while (::read(signalPipe[0], &number, 1) != 1) {
    }
    endAction();
    std::fflush(stdout);
    std::fflush(stderr);
    // Ended by the signal itself, so that whoever started the program sees which one.
    std::signal(number, SIG_DFL);
    std::raise(number);
    std::_Exit(128 + number);
}

// Qt's xcb plugin finds its connection broken, says "The X11 connection broke" and calls exit():
// its line gives way to the program's own, after the end action has run.
QtMessageHandler qtHandler = nullptr;
xcb_connection_t* qtConnection = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (qtConnection != nullptr && xcb_connection_has_error(qtConnection) != 0) {
        x11::endForLostDisplay("the connection broke");
    }
    if (qtHandler != nullptr) qtHandler(type, context, text);
}

}  // namespace

void callAtSessionEnd(void (*atEnd)()) {
    endAction = atEnd;
    x11::beforeEndingForLostDisplay(atEnd);
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) qtConnection = x11->connection();
    qtHandler = qInstallMessageHandler(onQtMessage);

    if (::pipe2(signalPipe, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    // A signal's byte never waits for room in the pipe.
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    threads().startDetached(256 * 1024, endOnSignals);
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kEndingSignals) sigaction(number, &action, nullptr);
}

}  // namespace platform
