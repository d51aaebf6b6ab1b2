#pragma once

#include <X11/Xlib.h>

#include "platform/frame_pacer.h"
#include "platform/screen.h"

namespace platform::x11 {

// Reads one pixel of the root window at a time, a 1x1 image over the calling thread's own
// connection, in whatever format the screen has (16, 24 or 30 bits of colour): each channel
// is taken through the visual's mask and scaled to 0..255. The refresh rate that paces
// nextPixel is asked for at its first call.
class X11Screen : public Screen {
public:
    Rgb readPixel(int x, int y) override;
    Rgb nextPixel(int x, int y) override;
    // Within the root window (the server keeps the pointer on its monitors).
    bool shows(int x, int y) override;
    // One XGetImage of the part of the root window asked for.
    Capture capture(const ScreenArea& wanted) override;
    // Always: X has no other desktop for a locked workstation or a secure prompt to show, so
    // the display's reads and presses reach the one desktop there is.
    bool showsTheUsersDesktop() override;

private:
    FramePacer pacer_;
};

// The refresh rate of the primary monitor in hertz, from the mode its CRTC shows now, or 0
// when RandR does not tell. It asks for the server's current configuration only, which does
// not make the server probe its outputs again.
double refreshRate(Display* display);

}  // namespace platform::x11
