#pragma once

#include <windows.h>
#include <wtsapi32.h>

#include <optional>
#include <string>

#include "platform/frame_pacer.h"
#include "platform/screen.h"

namespace platform::win32 {

// The virtual screen now (every monitor), in the coordinates of the low-level mouse hook and
// SetCursorPos: its left and top are negative when a monitor lies left of or above the
// primary. Asked at every use, as monitors come and go.
ScreenArea virtualScreen();

// Whether the user's desktop is the one shown, from what the system says: the name of the
// desktop that receives input (none when it cannot be opened: a locked workstation, the secure
// desktop), the name of the desktop this program's threads run on, and the session's connect
// state (none when the system does not say). The names are compared as the system compares
// object names, ignoring case; the desktop need not be called "Default" (kiosk shells and
// desktop switchers make others). A disconnected session still names the desktop it will
// show at the reconnect as the input desktop, so only an active session counts.
bool isTheUsersDesktop(const std::optional<std::wstring>& inputDesktop, const std::wstring& threadDesktop,
                       std::optional<WTS_CONNECTSTATE_CLASS> session);

// Reads one pixel of the virtual screen (every monitor) at a time: a BitBlt of that pixel
// from the screen DC into a 1x1 32-bit DIB section, made at the first read and kept. The
// refresh rate that paces nextPixel is asked for at its first call. A read that the system
// refuses (no screen DC, a failed BitBlt: its desktop is not shown) throws DesktopNotShown.
class Win32Screen : public Screen {
public:
    ~Win32Screen() override;
    Rgb readPixel(int x, int y) override;
    Rgb nextPixel(int x, int y) override;
    // On a monitor: the virtual screen's rectangle also holds the gaps between monitors.
    bool shows(int x, int y) override;
    // A BitBlt of the part asked for into a top-down 32-bit DIB section of its size, made for
    // that capture alone.
    Capture capture(const ScreenArea& wanted) override;
    // isTheUsersDesktop for the input desktop, this thread's desktop and this session now.
    bool showsTheUsersDesktop() override;

private:
    void attach(HDC screen);

    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    const std::uint8_t* bits_ = nullptr;
    FramePacer pacer_;
};

}  // namespace platform::win32
