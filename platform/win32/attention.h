#pragma once

#include "platform/attention.h"

namespace platform::win32 {

// FlashWindowEx on the taskbar button alone (FLASHW_TRAY), until the window comes to the
// foreground (FLASHW_TIMERNOFG), or FLASHW_STOP; the window itself is neither shown nor
// activated.
class Win32Attention : public Attention {
public:
    void demand(std::uintptr_t window, bool asking) override;
};

}  // namespace platform::win32
