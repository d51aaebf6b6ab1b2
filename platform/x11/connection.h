#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

// Makes Xlib safe for the program's several threads; call before any other Xlib call.
void initThreads();

// Installs the process's X error handlers over the ones there before. Qt's xcb plugin sets
// its own when the QApplication is built, so the program calls this after building it.
// - An X error on a connection whose thread holds an ErrorTrap for it goes to that trap;
//   any other error goes on to the handler that was there before.
// - Losing the display ends the process at once, with one line on standard error: an I/O
//   error on any connection, or, from now on, a connection that can no longer be opened.
//   Nothing could work without the display, and the watch cycle would otherwise take the
//   failure for one of its own and restart into a display that is gone.
void installErrorHandlers();

// What the program does first when it finds the display gone (it writes its counts); set it
// before installErrorHandlers. Runs once, on whichever thread finds it first.
void beforeEndingForLostDisplay(void (*lastAction)());

// Ends the process for a display that has gone: the action above, then the one line
// "Clerivo: lost the X display <name> (<what>); ending." on standard error, then at once with
// exit status 1. A second thread that finds the display gone meanwhile waits for that end.
[[noreturn]] void endForLostDisplay(const char* what);

// The calling thread's own connection to the X server, opened at first use and closed when
// the thread ends. Throws std::runtime_error when the display cannot be opened.
Display* threadConnection();

// Opens a connection that the caller owns; throws when the display cannot be opened.
Display* openConnection();

// Throws std::runtime_error, as openConnection does, when the display cannot be reached: a
// connection is made and closed at once, without the requests with which Xlib sets one up.
void requireDisplay();

// Catches the X errors of the calls on one connection made while it lives, instead of
// letting them reach the handler before. Construct it before the calls; check() waits for
// the server's answers to them and throws naming the call. Only for the calling thread's
// connections. Both sync only when the server has not yet answered every request sent.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the answers, then throws std::runtime_error("call: error text") if an error
    // arrived.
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
