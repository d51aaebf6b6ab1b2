#include "platform/x11/input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <string>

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

void move(Display* display, int x, int y) {
    ErrorTrap trap(display);
    if (!XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime)) {
        throw std::runtime_error("XTestFakeMotionEvent(" + std::to_string(x) + ", " + std::to_string(y) + ") failed");
    }
    trap.check("XTestFakeMotionEvent(" + std::to_string(x) + ", " + std::to_string(y) + ")");
}

void button(Display* display, bool down) {
    ErrorTrap trap(display);
    const char* call = down ? "XTestFakeButtonEvent(1, down)" : "XTestFakeButtonEvent(1, up)";
    if (!XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime)) {
        throw std::runtime_error(std::string(call) + " failed");
    }
    trap.check(call);
}

}  // namespace

void X11Input::moveTo(int x, int y) { move(connection(), x, y); }

void X11Input::pressLeft() { button(connection(), true); }
void X11Input::releaseLeft() { button(connection(), false); }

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
