#include "platform/x11/connection.h"

#include <stdexcept>

namespace platform::x11 {
namespace {

// The last error seen on each connection's thread; a trap reads and clears it.
thread_local int lastError = 0;
thread_local Display* lastErrorDisplay = nullptr;

int recordError(Display* display, XErrorEvent* event) {
    lastError = event->error_code;
    lastErrorDisplay = display;
    return 0;
}

struct OwnedConnection {
    Display* display = nullptr;
    ~OwnedConnection() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

}  // namespace

Display* openConnection() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        throw std::runtime_error(std::string("XOpenDisplay(") + (name ? name : "") + ") failed");
    }
    return display;
}

Display* threadConnection() {
    thread_local OwnedConnection connection;
    if (connection.display == nullptr) connection.display = openConnection();
    return connection.display;
}

void installErrorHandler() {
    XInitThreads();
    XSetErrorHandler(recordError);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    lastError = 0;
    lastErrorDisplay = nullptr;
}

ErrorTrap::~ErrorTrap() = default;

bool ErrorTrap::failed() {
    XSync(display_, False);
    return lastError != 0 && lastErrorDisplay == display_;
}

void ErrorTrap::check(const std::string& call) {
    if (!failed()) return;
    char text[256] = {};
    XGetErrorText(display_, lastError, text, sizeof text);
    lastError = 0;
    throw std::runtime_error(call + ": " + text);
}

}  // namespace platform::x11
