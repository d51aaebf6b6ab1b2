#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <thread>

#include "platform/frame_pacer.h"
#include "platform/screen.h"

namespace platform::x11 {

// Captures the root window over a connection of its own, through a shared-memory segment
// attached once and reused for as long as the root keeps its size and the screen is not set
// aside (the restart lets it go); plain image reads where the server cannot share memory with
// this process. A capture delivers the display's next frame: it waits until one refresh
// interval has passed since the last. The root's size is asked for at the first capture,
// after a set-aside, and again when the server tells of a change (or a grab at the old size
// fails), so a capture is one round trip to the server.
class X11Screen : public Screen {
public:
    ~X11Screen() override;
    Frame capture() override;
    Rgb readPixel(int x, int y) override;
    void setAside() override;

private:
    void connect();
    bool rootMayHaveResized();
    bool followRootSize();
    void createSharedImage();
    void grab();
    void release();

    Display* display_ = nullptr;
    bool canShare_ = false;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{.shmseg = 0, .shmid = -1, .shmaddr = nullptr, .readOnly = False};
    bool attached_ = false;
    int width_ = 0;
    int height_ = 0;
    FramePacer pacer_;
    std::atomic<std::thread::id> capturer_{};  // the thread of the last capture
};

// The refresh rate of the primary monitor in hertz, from the mode its CRTC shows now, or 0
// when RandR does not tell. It asks for the server's current configuration only, which does
// not make the server probe its outputs again.
double refreshRate(Display* display);

}  // namespace platform::x11
