#include "platform/win32/attention.h"

#include <windows.h>

namespace platform::win32 {

void Win32Attention::demand(std::uintptr_t window, bool asking) {
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = reinterpret_cast<HWND>(window);
    flash.dwFlags = asking ? FLASHW_TRAY | FLASHW_TIMERNOFG : FLASHW_STOP;
    flash.uCount = 0;
    flash.dwTimeout = 0;  // the default cursor blink rate
    // The result is the window's state before the call, not a success: nothing to check.
    FlashWindowEx(&flash);
}

}  // namespace platform::win32
