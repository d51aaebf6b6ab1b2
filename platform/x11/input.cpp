#include "platform/x11/input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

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

// The pointer that XTEST's own events come from, opened once on the calling thread's
// connection. Its button events carry their position, so that a press lands where it is sent
// even when the server takes another client's move, or the user's hand, just before it: a
// core button event has no position and lands wherever the pointer is then. Null on a server
// without that device (those older than X.Org 1.7's input devices, such as the nxagent that
// X2Go sessions run), whose presses stay core events.
XDevice* testPointer(Display* display) {
    struct Opened {
        Display* display = nullptr;
        XDevice* device = nullptr;
        ~Opened() {
            if (device != nullptr) XCloseDevice(display, device);
        }
    };
    thread_local Opened opened;
    if (opened.display == display) return opened.device;
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(display, &count);
    std::optional<XID> id;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use == IsXExtensionPointer && std::strcmp(devices[i].name, "Virtual core XTEST pointer") == 0) {
            id = devices[i].id;
        }
    }
    if (devices != nullptr) XFreeDeviceList(devices);
    XDevice* device = nullptr;
    if (id) {
        ErrorTrap trap(display);
        device = XOpenDevice(display, *id);
        if (trap.failed()) device = nullptr;
    }
    opened.display = display;
    opened.device = device;
    return device;
}

// The call that queues a press or release on this connection: the XTEST pointer's, with its
// point, or the core one where the server has no such pointer.
const char* buttonCallName(Display* display) {
    return testPointer(display) != nullptr ? "XTestFakeDeviceButtonEvent" : "XTestFakeButtonEvent";
}

std::string buttonCall(Display* display, bool down) {
    return std::string(buttonCallName(display)) + (down ? "(1, down)" : "(1, up)");
}

// Queues the left button's press or release at the point, in root coordinates: right after
// the move to it, for a server whose presses have no point.
void queueButton(Display* display, int x, int y, bool down) {
    int axes[] = {x, y};
    XDevice* pointer = testPointer(display);
    const bool queued = pointer != nullptr
                            ? XTestFakeDeviceButtonEvent(display, pointer, 1, down ? True : False, axes, 2, CurrentTime)
                            : XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    if (!queued) throw std::runtime_error(buttonCall(display, down) + " at " + pointText(x, y) + " failed");
}

// The move first, for what the page shows under a pointer that comes, then the button at the
// same point; both in one flush.
void buttonAt(Display* display, int x, int y, bool down) {
    ErrorTrap trap(display);
    queueMove(display, x, y);
    queueButton(display, x, y, down);
    trap.check(buttonCall(display, down) + " at " + pointText(x, y));
}

// The window manager's active window; nullopt when no window manager names one (none runs, or
// one without the desktop-wide conventions).
std::optional<Window> activeWindow(Display* display) {
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<Window> active;
    if (type == XA_WINDOW && format == 32 && count == 1) active = *reinterpret_cast<Window*>(data);
    if (data != nullptr) XFree(data);
    return active;
}

// The child of the root that holds a window: its window manager's frame, or the window itself
// where nothing frames it; 0 when the window is gone.
Window topLevelOf(Display* display, Window window) {
    while (window != 0) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
    return 0;
}

// A server time later than every event the server had made when the call began: a
// zero-length append to a property of an unmapped window of this connection's own reports the
// server's time, asked again until that time has moved on.
Time timeAfterEverythingSoFar(Display* display) {
    thread_local Display* made = nullptr;
    thread_local Window stamp = 0;
    if (made != display) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        stamp = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                              CWEventMask, &attributes);
        made = display;
    }
    auto now = [&] {
        XChangeProperty(display, stamp, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display, stamp, PropertyChangeMask, &event);
        return event.xproperty.time;
    };
    const Time before = now();
    Time time = before;
    for (int tries = 0; time <= before && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        time = now();
    }
    return time;
}

// Whether a window takes the keyboard when it is given to it (ICCCM's input hint, true when
// the window does not say), rather than only through the window manager's WM_TAKE_FOCUS.
bool acceptsFocus(Display* display, Window window) {
    XWMHints* hints = XGetWMHints(display, window);
    const bool accepts = hints == nullptr || (hints->flags & InputHint) == 0 || hints->input != False;
    if (hints != nullptr) XFree(hints);
    return accepts;
}

struct PointerState {
    bool onThisScreen = false;
    int x = 0;
    int y = 0;
    unsigned buttons = 0;
};

PointerState queryPointer(Display* display) {
    Window root = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    PointerState state;
    ErrorTrap trap(display);
    state.onThisScreen = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &state.x, &state.y,
                                       &windowX, &windowY, &state.buttons);
    trap.check("XQueryPointer");
    return state;
}

}  // namespace

PressReach X11Input::whetherPressesReach(int, int) { return {PressReach::Verdict::Reaches, {}}; }

WindowHandle X11Input::keyboardOwnerApartFrom(int x, int y) {
    Display* display = connection();
    const Window root = DefaultRootWindow(display);
    ErrorTrap trap(display);
    Window owner = 0;
    if (const std::optional<Window> active = activeWindow(display)) {
        owner = *active;
    } else {
        int revert = 0;
        XGetInputFocus(display, &owner, &revert);
        if (owner == PointerRoot) owner = 0;
    }
    if (owner == 0 || owner == root) return 0;
    const Window ownerTop = topLevelOf(display, owner);
    Window atPoint = 0;
    int pointX = 0;
    int pointY = 0;
    XTranslateCoordinates(display, root, root, x, y, &pointX, &pointY, &atPoint);
    // A window that went while it was looked at has nothing to get back.
    if (trap.failed() || ownerTop == 0 || ownerTop == atPoint) return 0;
    return owner;
}

KeyboardBack X11Input::giveKeyboardBack(WindowHandle owner) {
    Display* display = connection();
    const auto window = static_cast<Window>(owner);
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    const Window top = topLevelOf(display, window);
    if (top == 0 || !XGetWindowAttributes(display, top, &attributes) || trap.failed() ||
        attributes.map_state != IsViewable) {
        return KeyboardBack::LeftAlone;
    }
    // Later than every event of the double-click: a focus change that someone makes late for
    // the click, stamped with one of its times (the window manager still busy with the presses,
    // or the dialer answering its WM_TAKE_FOCUS), is older than this one and the server drops
    // it. The window manager stamps its own change with the last event it saw, which can be the
    // click itself, so the focus is also set here directly, for a window that takes it so.
    const Time time = timeAfterEverythingSoFar(display);
    const bool wm = activeWindow(display).has_value();
    if (!wm || acceptsFocus(display, window)) XSetInputFocus(display, window, RevertToParent, time);
    if (wm) {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 2;  // from a tool acting for the user
        request.xclient.data.l[1] = static_cast<long>(time);
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
    }
    // The server takes a focus change stamped later than every event so far, and the window
    // manager acts on the request after this returns: nothing here says that it was refused.
    (void)trap.failed();
    return KeyboardBack::Given;
}

void X11Input::waitForKeyboardChange(double seconds) {
    Display* display = connection();
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Window watched = DefaultRootWindow(display);
    long mask = PropertyChangeMask;
    if (!activeWindow(display)) {
        int revert = 0;
        XGetInputFocus(display, &watched, &revert);
        mask = FocusChangeMask;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    if (watched == None || watched == PointerRoot) {
        std::this_thread::sleep_until(end);
        return;
    }
    ErrorTrap trap(display);
    XSelectInput(display, watched, mask);
    XEvent event;
    for (bool changed = false; !changed;) {
        while (XCheckWindowEvent(display, watched, mask, &event)) {
            changed = changed || event.type == FocusOut ||
                      (event.type == PropertyNotify && event.xproperty.atom == active);
        }
        const auto left = std::chrono::duration<double, std::milli>(end - std::chrono::steady_clock::now()).count();
        if (changed || left <= 0) break;
        pollfd wake{ConnectionNumber(display), POLLIN, 0};
        poll(&wake, 1, static_cast<int>(std::ceil(left)));
    }
    // Every event sent before the deselect is in the queue after the sync: none is left there.
    XSelectInput(display, watched, NoEventMask);
    XSync(display, False);
    while (XCheckWindowEvent(display, watched, mask, &event)) {
    }
    // A focused window that went away meanwhile (BadWindow) ends the wait as a change would.
    (void)trap.failed();
}

void X11Input::moveTo(int x, int y) { move(connection(), x, y); }

void X11Input::pressLeftAt(int x, int y) { buttonAt(connection(), x, y, true); }
void X11Input::releaseLeftAt(int x, int y) { buttonAt(connection(), x, y, false); }

void X11Input::doubleClick(int x, int y) {
    Display* display = connection();
    const std::string call = std::string(buttonCallName(display)) + "(1) double-click at " + pointText(x, y);
    const auto gap = static_cast<unsigned long>(kDoubleClickGapSeconds * 1000 + 0.5);
    ErrorTrap trap(display);
    for (unsigned long delay : {0UL, gap}) {
        // The server waits before the move; each press and release carries the point itself.
        queueMove(display, x, y, delay);
        queueButton(display, x, y, true);
        queueButton(display, x, y, false);
    }
    trap.check(call);
}

std::optional<Point> X11Input::pointerPosition() {
    const PointerState pointer = queryPointer(connection());
    if (!pointer.onThisScreen) return std::nullopt;
    return Point{pointer.x, pointer.y};
}

bool X11Input::buttonHeld() {
    return (queryPointer(connection()).buttons & (Button1Mask | Button2Mask | Button3Mask)) != 0;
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
