#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

// The calling thread's own connection to the X server, opened at first use and closed when
// the thread ends. Throws std::runtime_error when the display cannot be opened.
Display* threadConnection();

// Opens a connection that the caller owns; throws when the display cannot be opened.
Display* openConnection();

// Catches the X errors of one call on one connection instead of letting Xlib end the
// process. Construct it before the call; check() syncs and throws naming the call.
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
    Display* display_;
};

// Installs the process-wide Xlib error handler that ErrorTrap relies on; call once at start.
void installErrorHandler();

}  // namespace platform::x11
