#pragma once

#include <cstdint>

namespace platform {

// Marks one of this program's top-level windows as asking for the user's attention, the way
// the desktop marks such windows (a taskbar button that flashes or a dock entry that is
// highlighted), or takes the mark away. It never shows, raises or activates the window and
// never takes the keyboard. `window` is the native window (an X window id, an HWND). UI thread.
class Attention {
public:
    virtual ~Attention() = default;
    virtual void demand(std::uintptr_t window, bool asking) = 0;
};

}  // namespace platform
