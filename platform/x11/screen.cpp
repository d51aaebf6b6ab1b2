#include "platform/x11/screen.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <bit>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/x11/connection.h"

namespace platform::x11 {
namespace {

// One channel of a pixel as 0..255: the bits under the channel's mask, scaled from their
// range to the nearest step of 0..255 (a 5-bit channel v gives (v * 255 + 15) / 31, an 8-bit
// channel v itself). Gives false for a mask that holds no channel: the colours of a screen
// with a colour map (8 bits a pixel) are not in the pixel.
bool channel(unsigned long pixel, unsigned long mask, std::uint8_t& value) {
    if (mask == 0) return false;
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;  // the channel's largest value: all its bits set
    if ((top & (top + 1)) != 0) return false;
    value = static_cast<std::uint8_t>((((pixel & mask) >> shift) * 255 + top / 2) / top);
    return true;
}

struct ImageRelease {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// The root window's size now, asked of the server: RandR may have changed it since the
// connection was made.
ScreenArea rootArea(Display* display) {
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth)) {
        throw std::runtime_error("XGetGeometry of the root window failed");
    }
    return ScreenArea{0, 0, static_cast<int>(width), static_cast<int>(height)};
}

template <class T, auto release>
using Owned = std::unique_ptr<T, decltype([](T* p) { release(p); })>;

// The primary output, or the first output that shows something where none is primary.
RROutput primaryOutput(Display* display, Window root, XRRScreenResources* resources) {
    if (RROutput primary = XRRGetOutputPrimary(display, root); primary != 0) return primary;
    for (int i = 0; i < resources->noutput; ++i) {
        Owned<XRROutputInfo, XRRFreeOutputInfo> output(XRRGetOutputInfo(display, resources, resources->outputs[i]));
        if (output && output->crtc != 0) return resources->outputs[i];
    }
    return 0;
}

// A pixel of an image in the screen's format, or false when the format has no colour masks.
bool colourOf(const XImage& image, unsigned long pixel, Rgb& colour) {
    return channel(pixel, image.red_mask, colour.r) && channel(pixel, image.green_mask, colour.g) &&
           channel(pixel, image.blue_mask, colour.b);
}

[[noreturn]] void failOnFormat(const std::string& call, const XImage& image) {
    throw std::runtime_error(call + ": unsupported screen format, depth " + std::to_string(image.depth) +
                             " without colour masks");
}

}  // namespace

double refreshRate(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 3)) {
        return 0;
    }
    Window root = DefaultRootWindow(display);
    Owned<XRRScreenResources, XRRFreeScreenResources> resources(XRRGetScreenResourcesCurrent(display, root));
    if (!resources) return 0;
    RROutput primary = primaryOutput(display, root, resources.get());
    if (primary == 0) return 0;
    Owned<XRROutputInfo, XRRFreeOutputInfo> output(XRRGetOutputInfo(display, resources.get(), primary));
    if (!output || output->crtc == 0) return 0;
    Owned<XRRCrtcInfo, XRRFreeCrtcInfo> crtc(XRRGetCrtcInfo(display, resources.get(), output->crtc));
    if (!crtc) return 0;
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo& mode = resources->modes[i];
        if (mode.id != crtc->mode) continue;
        if (mode.dotClock == 0 || mode.hTotal == 0 || mode.vTotal == 0) return 0;
        double rate = static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * mode.vTotal);
        if (mode.modeFlags & RR_DoubleScan) rate /= 2;
        if (mode.modeFlags & RR_Interlace) rate *= 2;
        return rate;
    }
    return 0;
}

Capture X11Screen::capture(const ScreenArea& wanted) {
    Display* display = threadConnection();
    Capture shot;
    shot.area = overlap(wanted, rootArea(display));
    if (shot.area.width == 0) return shot;
    const std::string call = "XGetImage of " + std::to_string(shot.area.width) + "x" + std::to_string(shot.area.height) +
                             " at " + pointText(shot.area.left, shot.area.top);
    ErrorTrap trap(display);
    std::unique_ptr<XImage, ImageRelease> image(XGetImage(display, DefaultRootWindow(display), shot.area.left,
                                                          shot.area.top, static_cast<unsigned>(shot.area.width),
                                                          static_cast<unsigned>(shot.area.height), AllPlanes, ZPixmap));
    trap.check(call);
    if (!image) throw std::runtime_error(call + " returned no image");
    shot.pixels.resize(static_cast<std::size_t>(shot.area.width) * static_cast<std::size_t>(shot.area.height));
    std::size_t i = 0;
    for (int row = 0; row < shot.area.height; ++row) {
        for (int column = 0; column < shot.area.width; ++column) {
            if (!colourOf(*image, XGetPixel(image.get(), column, row), shot.pixels[i++])) failOnFormat(call, *image);
        }
    }
    return shot;
}

Rgb X11Screen::readPixel(int x, int y) {
    Display* display = threadConnection();
    const std::string call = "XGetImage at " + pointText(x, y);
    ErrorTrap trap(display);
    std::unique_ptr<XImage, ImageRelease> image(
        XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap));
    if (trap.failed() || !image) {
        // The server refuses a point beyond the root's edge: say so with the screen's size.
        requireOnScreen(x, y, rootArea(display));
        trap.check(call);
        throw std::runtime_error(call + " returned no image");
    }
    Rgb colour;
    if (!colourOf(*image, XGetPixel(image.get(), 0, 0), colour)) failOnFormat(call, *image);
    return colour;
}

bool X11Screen::shows(int x, int y) { return rootArea(threadConnection()).holds(x, y); }

bool X11Screen::showsTheUsersDesktop() { return true; }

Rgb X11Screen::nextPixel(int x, int y) {
    pacer_.waitForNextFrame([] { return refreshRate(threadConnection()); });
    return readPixel(x, y);
}

}  // namespace platform::x11
