#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// "(x, y)", as failure messages name a point.
std::string pointText(int x, int y);

// The screen points that hold a pixel: the screen's size, and the point of its top-left
// pixel. Screen points have their origin at the primary monitor's top-left corner, so on
// Windows, whose screen spans every monitor, a monitor left of or above the primary puts the
// top-left pixel at negative coordinates.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool holds(int x, int y) const;
};

// A rectangle of the screen as it showed at one moment, row by row from its top-left pixel.
struct Capture {
    ScreenArea area;
    std::vector<Rgb> pixels;  // area.width * area.height
    // The pixel at a screen point that the area holds.
    const Rgb& at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y - area.top) * static_cast<std::size_t>(area.width) +
                      static_cast<std::size_t>(x - area.left)];
    }
};

// The part of `wanted` that `screen` holds (empty when none).
ScreenArea overlap(const ScreenArea& wanted, const ScreenArea& screen);

// Throws std::out_of_range naming the point, the screen's size and, when it is not (0, 0),
// its top-left point, when the area does not hold the point.
void requireOnScreen(int x, int y, const ScreenArea& area);

// A read or a synthetic input action that the system refused because the desktop it was
// made on is not the one shown to the user, although showsTheUsersDesktop said it was just
// before: a remote session that was cut off or minimised in between, or one whose state the
// system reports late. It passes, like a locked workstation; it is no fault of the program.
class DesktopNotShown : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads single pixels straight from the screen, each one fresh: nothing is kept from one
// read to the next. Called from one thread at a time.
class Screen {
public:
    virtual ~Screen() = default;
    // The pixel at a screen point now. A point that the screen does not hold throws
    // std::out_of_range (requireOnScreen); a read the system refuses on a desktop that is not
    // shown DesktopNotShown; any other failure std::runtime_error naming the call that failed.
    virtual Rgb readPixel(int x, int y) = 0;
    // The pixel as the display's next frame shows it: waits until one refresh interval has
    // passed since the last such read, then reads it as readPixel does. The display shows
    // nothing new faster than that, so a watch reading in a loop reads each frame once.
    virtual Rgb nextPixel(int x, int y) = 0;
    // Whether a monitor shows the screen point now, so that the pointer can be put there.
    virtual bool shows(int x, int y) = 0;
    // The part of a rectangle that the screen holds, as it shows now, in one read (empty when
    // the screen holds none of it). Failures as for readPixel.
    virtual Capture capture(const ScreenArea& wanted) = 0;
    // Whether the desktop shown is the user's own, the one reads and input reach: not while
    // the workstation is locked, its remote session is cut off or a secure desktop shows.
    virtual bool showsTheUsersDesktop() = 0;
};

}  // namespace platform
