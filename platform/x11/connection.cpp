#include "platform/x11/connection.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <xcb/xcb.h>

namespace platform::x11 {
namespace {

// The innermost trap of the calling thread; its connections' errors arrive on this thread.
thread_local ErrorTrap* activeTrap = nullptr;

// Whoever handled X errors before installErrorHandlers (Qt's xcb plugin in the program).
XErrorHandler handlerBefore = nullptr;

// Set by installErrorHandlers: from then on the display was there once, so a connection
// that cannot be opened means it has gone.
std::atomic<bool> displayWasThere{false};

const char* displayName(Display* display) {
    const char* name = display != nullptr ? DisplayString(display) : XDisplayName(nullptr);
    return name != nullptr ? name : "";
}

std::atomic<void (*)()> lastActionBeforeEnding{nullptr};
std::atomic<bool> ending{false};

[[noreturn]] void endForLostDisplay(const char* name, const char* what) {
    // Every thread that talks to the X server finds it gone at about the same moment: one of
    // them ends the process, the others wait for it.
    if (ending.exchange(true)) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (auto* lastAction = lastActionBeforeEnding.load()) lastAction();
    std::fprintf(stderr, "Clerivo: lost the X display %s (%s); ending.\n", name, what);
    std::fflush(stdout);
    std::fflush(stderr);
    // At once: the other threads may be anywhere, also inside the objects exit() would destroy.
    std::_Exit(EXIT_FAILURE);
}

int onConnectionLost(Display* display) { endForLostDisplay(displayName(display), "the connection broke"); }

// Whether the server may still answer a request sent on the connection with an error: it has
// not yet answered the last one. After a call that waits for its reply nothing is pending,
// and a sync would be one more round trip for nothing.
bool answersPending(Display* display) { return LastKnownRequestProcessed(display) != XNextRequest(display) - 1; }

[[noreturn]] void failToOpen(const char* call) {
    if (displayWasThere) endForLostDisplay(displayName(nullptr), "no new connection can be opened");
    throw std::runtime_error(std::string(call) + "(" + displayName(nullptr) + ") failed");
}

struct OwnedConnection {
    Display* display = nullptr;
    ~OwnedConnection() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

}  // namespace

void initThreads() { XInitThreads(); }

void beforeEndingForLostDisplay(void (*lastAction)()) { lastActionBeforeEnding = lastAction; }

void endForLostDisplay(const char* what) { endForLostDisplay(displayName(nullptr), what); }

void installErrorHandlers() {
    XErrorHandler before = XSetErrorHandler(ErrorTrap::onError);
    // Installed a second time (a test does), it must not chain to itself.
    if (before != ErrorTrap::onError) handlerBefore = before;
    XSetIOErrorHandler(onConnectionLost);
    displayWasThere = true;
}

Display* openConnection() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) failToOpen("XOpenDisplay");
    return display;
}

void requireDisplay() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reached) failToOpen("xcb_connect");
}

Display* threadConnection() {
    thread_local OwnedConnection connection;
    if (connection.display == nullptr) connection.display = openConnection();
    return connection.display;
}

int ErrorTrap::onError(Display* display, XErrorEvent* event) {
    for (ErrorTrap* trap = activeTrap; trap != nullptr; trap = trap->outer_) {
        if (trap->display_ != display) continue;
        if (trap->error_ == 0) trap->error_ = event->error_code;  // the first error is the cause
        return 0;
    }
    return handlerBefore != nullptr ? handlerBefore(display, event) : 0;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(activeTrap) {
    // Errors of earlier calls arrive now, before this trap listens.
    if (answersPending(display_)) XSync(display_, False);
    activeTrap = this;
}

ErrorTrap::~ErrorTrap() { activeTrap = outer_; }

bool ErrorTrap::failed() {
    if (answersPending(display_)) XSync(display_, False);
    return error_ != 0;
}

void ErrorTrap::check(const std::string& call) {
    if (!failed()) return;
    char text[256] = {};
    XGetErrorText(display_, error_, text, sizeof text);
    error_ = 0;
    throw std::runtime_error(call + ": " + text);
}

}  // namespace platform::x11
