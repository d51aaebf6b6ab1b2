#pragma once

#include "platform/mouse_listener.h"

namespace platform::x11 {

// A global listener through the RECORD extension: every client's button presses and
// releases with their root coordinates, observed without grabbing anything. Each call to
// listen makes a new context on two fresh connections (data and control) and a thread that
// delivers the events; the control connection is the one that stops it.
class X11MouseListener : public MouseListener {
public:
    void listen(const ClickHandler& handler, const ListeningHandler& listening) override;
};

}  // namespace platform::x11
