#pragma once

#include "platform/mouse_listener.h"

namespace platform::win32 {

// A low-level mouse hook (WH_MOUSE_LL) on a thread of its own with a message loop. The hook
// only queues each event but this program's own (kOwnInputMark) and returns at once, since Windows
// silently removes a hook that is slow; should it be removed all the same, the hook's thread
// sees the pointer move with no call of its hook and puts a new one in its place. A second
// thread hands the events to the handler. The handler stops the listener through the hook
// thread's message queue. The hook reports buttons as the user has them (swapped or not).
class Win32MouseListener : public MouseListener {
public:
    void listen(const ClickHandler& handler, const ListeningHandler& listening) override;
};

}  // namespace platform::win32
