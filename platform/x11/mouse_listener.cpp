#include "platform/x11/mouse_listener.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/x11/connection.h"

namespace platform::x11 {
namespace {

struct Session {
    const ClickHandler* handler = nullptr;
    const ListeningHandler* listening = nullptr;
    Display* control = nullptr;
    XRecordContext context = 0;
    bool stopped = false;
    std::exception_ptr failure;
};

MouseButton buttonOf(int detail) {
    switch (detail) {
    case 1: return MouseButton::Left;
    case 2: return MouseButton::Middle;
    case 3: return MouseButton::Right;
    default: return MouseButton::Other;
    }
}

void stop(Session& session) {
    session.stopped = true;
    XRecordDisableContext(session.control, session.context);
    XFlush(session.control);
}

void deliver(XPointer closure, XRecordInterceptData* data) {
    std::unique_ptr<XRecordInterceptData, decltype(&XRecordFreeData)> owned(data, &XRecordFreeData);
    auto& session = *reinterpret_cast<Session*>(closure);
    if (session.stopped) return;
    try {
        // The server sends this first, once the context records: every event after it comes.
        if (data->category == XRecordStartOfData) {
            (*session.listening)();
            return;
        }
        if (data->category != XRecordFromServer || data->data == nullptr) return;
        const auto* event = reinterpret_cast<const xEvent*>(data->data);
        const int type = event->u.u.type & 0x7f;
        if (type != ButtonPress && type != ButtonRelease) return;
        Listening next = (*session.handler)(event->u.keyButtonPointer.rootX, event->u.keyButtonPointer.rootY,
                                            buttonOf(event->u.u.detail), type == ButtonPress);
        if (next == Listening::Stop) stop(session);
    } catch (...) {
        session.failure = std::current_exception();
        stop(session);
    }
}

}  // namespace

void X11MouseListener::listen(const ClickHandler& handler, const ListeningHandler& listening) {
    std::unique_ptr<Display, decltype(&XCloseDisplay)> control(openConnection(), &XCloseDisplay);
    std::unique_ptr<Display, decltype(&XCloseDisplay)> data(openConnection(), &XCloseDisplay);
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control.get(), &major, &minor)) {
        throw std::runtime_error("XRecordQueryVersion: the X server has no RECORD extension");
    }
    std::unique_ptr<XRecordRange, decltype(&XFree)> range(XRecordAllocRange(), &XFree);
    if (!range) throw std::runtime_error("XRecordAllocRange failed");
    range->device_events.first = ButtonPress;
    range->device_events.last = ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordRange* ranges[] = {range.get()};
    Session session;
    session.handler = &handler;
    session.listening = &listening;
    session.control = control.get();
    session.context = XRecordCreateContext(control.get(), 0, &clients, 1, ranges, 1);
    if (session.context == 0) throw std::runtime_error("XRecordCreateContext failed");
    XSync(control.get(), False);

    bool enabled = true;
    std::thread listener([&] {
        // Blocks, delivering events to deliver(), until the context is disabled.
        if (!XRecordEnableContext(data.get(), session.context, deliver, reinterpret_cast<XPointer>(&session))) {
            enabled = false;
        }
    });
    listener.join();
    XRecordFreeContext(control.get(), session.context);
    XSync(control.get(), False);
    if (!enabled) throw std::runtime_error("XRecordEnableContext failed");
    if (session.failure) std::rethrow_exception(session.failure);
}

}  // namespace platform::x11
