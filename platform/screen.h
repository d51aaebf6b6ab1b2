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

// One captured frame of the primary display: 32 bits a pixel, blue, green, red, unused
// (the layout of both an X11 ZPixmap and a Windows DIB). The memory belongs to the Screen
// and stays valid until its next capture.
struct Frame {
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* data = nullptr;

    // Throws std::out_of_range when (x, y) lies outside the frame.
    Rgb at(int x, int y) const;
};

// "(x, y)", as failure messages name a point.
std::string pointText(int x, int y);

class Screen {
public:
    virtual ~Screen() = default;
    // The next frame of the whole primary display. Called from one thread only.
    virtual Frame capture() = 0;
    // One pixel straight from the screen; throws std::runtime_error naming what failed.
    virtual Rgb readPixel(int x, int y) = 0;
};

}  // namespace platform
