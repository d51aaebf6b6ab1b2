#include "platform/x11/attention.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <vector>

#include "platform/x11/connection.h"

namespace platform::x11 {
namespace {

// The other fields of WM_HINTS (the input model, the initial state, the icon) are the
// toolkit's: they are read and written back unchanged.
void setUrgencyHint(Display* display, Window window, bool urgent) {
    XWMHints* read = XGetWMHints(display, window);
    XWMHints hints = read != nullptr ? *read : XWMHints{};
    if (read != nullptr) XFree(read);
    hints.flags = urgent ? hints.flags | XUrgencyHint : hints.flags & ~XUrgencyHint;
    XSetWMHints(display, window, &hints);
}

void askWindowManager(Display* display, Window window, bool demanding) {
    constexpr long kRemove = 0;
    constexpr long kAdd = 1;
    constexpr long kFromAnApplication = 1;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = demanding ? kAdd : kRemove;
    message.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
    message.xclient.data.l[2] = 0;
    message.xclient.data.l[3] = kFromAnApplication;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
}

// A window that the window manager does not manage yet (it was only just mapped) takes its
// state from its _NET_WM_STATE property when it is managed: the state is added to or taken
// from the property itself, as for a window that is not mapped.
void setStateOfAnUnmanagedWindow(Display* display, Window window, bool demanding) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "WM_STATE", False), 0, 2, False, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    if (data != nullptr) XFree(data);
    if (type != 0) return;  // managed: the client message has done it

    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom attention = XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
    std::vector<Atom> atoms;
    data = nullptr;
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32) {
        const auto* held = reinterpret_cast<const unsigned long*>(data);  // format 32 is long in Xlib
        for (unsigned long i = 0; i < count; ++i) {
            if (held[i] != attention) atoms.push_back(held[i]);
        }
    }
    if (data != nullptr) XFree(data);
    if (demanding) atoms.push_back(attention);
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

}  // namespace

void X11Attention::demand(std::uintptr_t window, bool asking) {
    Display* display = threadConnection();
    ErrorTrap trap(display);
    const auto id = static_cast<Window>(window);
    setUrgencyHint(display, id, asking);
    askWindowManager(display, id, asking);
    setStateOfAnUnmanagedWindow(display, id, asking);
    trap.check(asking ? "asking for attention (WM_HINTS, _NET_WM_STATE)" : "ending the request for attention");
}

}  // namespace platform::x11
