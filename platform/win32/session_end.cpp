#include "platform/session_end.h"

#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

void (*endAction)() = nullptr;

// Windows asks every top-level window whether the session may end (WM_QUERYENDSESSION), then
// tells it that it ends (WM_ENDSESSION), after which it ends the process without a word.
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            // The end action now, in case the session ends before the next message; Qt answers.
            endAction();
        } else if (msg->message == WM_ENDSESSION && msg->wParam) {
            endAction();
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(EXIT_SUCCESS);
        }
        return false;
    }
};

}  // namespace

void callAtSessionEnd(void (*atEnd)()) {
    endAction = atEnd;
    static SessionEndFilter filter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

}  // namespace platform
