#pragma once

#include "platform/attention.h"

namespace platform::x11 {

// Both marks that desktops read on X11: the urgency hint in the window's WM_HINTS (ICCCM),
// which taskbars and docks show, and _NET_WM_STATE_DEMANDS_ATTENTION, asked of the window
// manager with a _NET_WM_STATE client message to the root window (EWMH), which keeps the
// window's _NET_WM_STATE. Over the calling thread's own connection.
class X11Attention : public Attention {
public:
    void demand(std::uintptr_t window, bool asking) override;
};

}  // namespace platform::x11
