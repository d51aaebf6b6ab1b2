#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One captured frame of the screen: 32 bits a pixel, blue, green, red, unused (the layout
// of both an X11 ZPixmap and a Windows DIB). The memory belongs to the Screen and stays
// valid until its next capture or until it is set aside.
struct Frame {
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* data = nullptr;
    // The screen point of the frame's top-left pixel. Screen points have their origin at the
    // primary monitor's top-left corner, so on Windows, whose capture covers every monitor,
    // a monitor left of or above the primary puts it at negative coordinates.
    int left = 0;
    int top = 0;

    // The pixel at a screen point; throws std::out_of_range when the frame does not hold it.
    Rgb at(int x, int y) const;
};

// "(x, y)", as failure messages name a point.
std::string pointText(int x, int y);

class Screen {
public:
    virtual ~Screen() = default;
    // The next frame of the whole primary display. Called from one thread at a time: a thread
    // hands the screen on to another only once its capture has returned.
    virtual Frame capture() = 0;
    // One pixel straight from the screen; throws std::runtime_error naming what failed.
    virtual Rgb readPixel(int x, int y) = 0;
    // Gives back what the captures keep between frames (on X11 a shared image of the whole
    // screen, 8 MB at 1920x1080), when called on the thread that made the last capture; the
    // next capture makes it again. On any other thread, which may be capturing right now, it
    // does nothing.
    virtual void setAside() {}
};

}  // namespace platform
