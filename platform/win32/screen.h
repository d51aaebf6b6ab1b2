#pragma once

#include <windows.h>

#include "platform/frame_pacer.h"
#include "platform/screen.h"

namespace platform::win32 {

// Reads one pixel of the virtual screen (every monitor) at a time: a BitBlt of that pixel
// from the screen DC into a 1x1 32-bit DIB section, made at the first read and kept. The
// refresh rate that paces nextPixel is asked for at its first call.
class Win32Screen : public Screen {
public:
    ~Win32Screen() override;
    Rgb readPixel(int x, int y) override;
    Rgb nextPixel(int x, int y) override;
    // The input desktop is the user's when it can be opened and is named "Default"; while
    // the workstation is locked, a remote session is cut off or a secure desktop (UAC, Ctrl+
    // Alt+Del) shows, it cannot be opened or has another name.
    bool showsTheUsersDesktop() override;

private:
    void attach(HDC screen);

    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    const std::uint8_t* bits_ = nullptr;
    FramePacer pacer_;
    bool paced_ = false;
};

}  // namespace platform::win32
