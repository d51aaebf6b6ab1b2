#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

// Makes Xlib safe for the program's several threads; call before any other Xlib call.
void initThreads();

// Installs the process's X error handler over the one there before. Qt's xcb plugin sets
// its own when the QApplication is built, so the program calls this after building it. An
// X error on a connection whose thread holds an ErrorTrap for it goes to that trap; any
// other error goes on to the handler that was there before.
void installErrorHandlers();

// The calling thread's own connection to the X server, opened at first use and closed when
// the thread ends. Throws std::runtime_error when the display cannot be opened.
Display* threadConnection();

// Opens a connection that the caller owns; throws when the display cannot be opened.
Display* openConnection();

// Catches the X errors of the calls on one connection made while it lives, instead of
// letting them reach the handler before. Construct it before the calls; check() syncs and
// throws naming the call. Only for the calling thread's connections.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Syncs, then throws std::runtime_error("call: error text") if an error arrived.
    void check(const std::string& call);
    bool failed();

private:
    friend void installErrorHandlers();
    static int onError(Display* display, XErrorEvent* event);

    Display* display_;
    ErrorTrap* outer_;
    int error_ = 0;
};

}  // namespace platform::x11
