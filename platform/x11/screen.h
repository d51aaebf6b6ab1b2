#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include "platform/frame_pacer.h"
#include "platform/screen.h"

namespace platform::x11 {

// Captures the root window over a connection of its own, through a shared-memory segment
// attached once and reused; plain image reads where MIT-SHM is missing. A capture delivers
// the display's next frame: it waits until one refresh interval has passed since the last.
class X11Screen : public Screen {
public:
    ~X11Screen() override;
    Frame capture() override;
    Rgb readPixel(int x, int y) override;

private:
    void attach();

    Display* display_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool shared_ = false;
    int width_ = 0;
    int height_ = 0;
    FramePacer pacer_;
};

}  // namespace platform::x11
