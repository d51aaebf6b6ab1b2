#pragma once

#include "platform/mouse_listener.h"

namespace platform::win32 {

// A low-level mouse hook (WH_MOUSE_LL) on a thread of its own with a message loop. The hook
// only queues each event and returns at once, since Windows silently removes a hook that is
// slow; a second thread hands the events to the handler. The handler stops the listener
// through the hook thread's message queue.
class Win32MouseListener : public MouseListener {
public:
    void listen(const ClickHandler& handler) override;
};

}  // namespace platform::win32
