#include "platform/x11/input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <string>

#include "platform/screen.h"
#include "platform/x11/connection.h"

namespace platform::x11 {
namespace {

// The calling thread's connection, asked once whether its server has XTEST.
Display* connection() {
    Display* display = threadConnection();
    thread_local Display* checked = nullptr;
    if (checked == display) return display;
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        throw std::runtime_error("XTestQueryExtension: the X server has no XTEST extension");
    }
    checked = display;
    return display;
}

// The server carries out the move after delay milliseconds.
void queueMove(Display* display, int x, int y, unsigned long delay = CurrentTime) {
    if (!XTestFakeMotionEvent(display, DefaultScreen(display), x, y, delay)) {
        throw std::runtime_error("XTestFakeMotionEvent" + pointText(x, y) + " failed");
    }
}

void move(Display* display, int x, int y) {
    ErrorTrap trap(display);
    queueMove(display, x, y);
    trap.check("XTestFakeMotionEvent" + pointText(x, y));
}

// The move and the button go to the server in one flush, so that the server takes them one
// right after the other and the press lands at the point whatever the user's hand does.
void buttonAt(Display* display, int x, int y, bool down) {
    const std::string call = std::string(down ? "XTestFakeButtonEvent(1, down)" : "XTestFakeButtonEvent(1, up)") +
                             " at " + pointText(x, y);
    ErrorTrap trap(display);
    queueMove(display, x, y);
    if (!XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime)) {
        throw std::runtime_error(call + " failed");
    }
    trap.check(call);
}

}  // namespace

void X11Input::moveTo(int x, int y) { move(connection(), x, y); }

void X11Input::pressLeftAt(int x, int y) { buttonAt(connection(), x, y, true); }
void X11Input::releaseLeftAt(int x, int y) { buttonAt(connection(), x, y, false); }

void X11Input::doubleClick(int x, int y) {
    Display* display = connection();
    const std::string call = "XTestFakeButtonEvent(1) double-click at " + pointText(x, y);
    const auto gap = static_cast<unsigned long>(kDoubleClickGapSeconds * 1000 + 0.5);
    ErrorTrap trap(display);
    for (unsigned long delay : {0UL, gap}) {
        // The server waits before the move, not between the move and the press: nothing the
        // user's hand does can come between those two.
        queueMove(display, x, y, delay);
        if (!XTestFakeButtonEvent(display, 1, True, CurrentTime) || !XTestFakeButtonEvent(display, 1, False, CurrentTime)) {
            throw std::runtime_error(call + " failed");
        }
    }
    trap.check(call);
}

bool X11Input::buttonHeld() {
    Display* display = connection();
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    ErrorTrap trap(display);
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    trap.check("XQueryPointer");
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

void X11Input::pressEscape() {
    Display* display = connection();
    KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    if (escape == 0) throw std::runtime_error("XKeysymToKeycode(Escape): no key code for Escape");
    for (bool down : {true, false}) {
        ErrorTrap trap(display);
        const char* call = down ? "XTestFakeKeyEvent(Escape, down)" : "XTestFakeKeyEvent(Escape, up)";
        if (!XTestFakeKeyEvent(display, escape, down ? True : False, CurrentTime)) {
            throw std::runtime_error(std::string(call) + " failed");
        }
        trap.check(call);
    }
}

}  // namespace platform::x11
