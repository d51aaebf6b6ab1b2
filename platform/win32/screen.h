#pragma once

#include <windows.h>

#include "platform/frame_pacer.h"
#include "platform/screen.h"

namespace platform::win32 {

// Captures the virtual screen (every monitor) with BitBlt from the screen DC into a 32-bit
// top-down DIB section kept between captures. A capture delivers the display's next frame:
// it waits until one refresh interval has passed since the last.
class Win32Screen : public Screen {
public:
    ~Win32Screen() override;
    Frame capture() override;
    Rgb readPixel(int x, int y) override;

private:
    void attach();

    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    FramePacer pacer_;
};

}  // namespace platform::win32
