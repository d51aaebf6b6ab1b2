#include "platform/x11/screen.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <stdexcept>
#include <string>

#include "platform/x11/connection.h"

namespace platform::x11 {
namespace {

// The refresh rate RandR reports, or 0 when it does not know.
double refreshRate(Display* display, Window root) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) return 0;
    XRRScreenConfiguration* config = XRRGetScreenInfo(display, root);
    if (config == nullptr) return 0;
    short rate = XRRConfigCurrentRate(config);
    XRRFreeScreenConfigInfo(config);
    return rate;
}

void requireTrueColour(const XImage* image) {
    if (image->bits_per_pixel != 32 || image->red_mask != 0xff0000 || image->green_mask != 0x00ff00 ||
        image->blue_mask != 0x0000ff || image->byte_order != LSBFirst) {
        throw std::runtime_error("unsupported screen format: " + std::to_string(image->bits_per_pixel) +
                                 " bits a pixel, red mask " + std::to_string(image->red_mask));
    }
}

}  // namespace

X11Screen::~X11Screen() {
    if (display_ == nullptr) return;
    if (shared_) {
        XShmDetach(display_, &segment_);
        shmdt(segment_.shmaddr);
    }
    if (image_ != nullptr) XDestroyImage(image_);
    XCloseDisplay(display_);
}

void X11Screen::attach() {
    display_ = openConnection();
    Window root = DefaultRootWindow(display_);
    width_ = DisplayWidth(display_, DefaultScreen(display_));
    height_ = DisplayHeight(display_, DefaultScreen(display_));
    pacer_.setRefreshRate(refreshRate(display_, root));
    if (!XShmQueryExtension(display_)) return;  // plain XGetImage then

    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    int depth = DefaultDepth(display_, DefaultScreen(display_));
    image_ = XShmCreateImage(display_, visual, depth, ZPixmap, nullptr, &segment_, width_, height_);
    if (image_ == nullptr) throw std::runtime_error("XShmCreateImage failed");
    segment_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height_, IPC_CREAT | 0600);
    if (segment_.shmid < 0) throw std::runtime_error("shmget failed for the screen capture");
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    ErrorTrap trap(display_);
    XShmAttach(display_, &segment_);
    bool failed = trap.failed();
    // Marked for removal now: the segment goes away with the last process attached to it.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (failed) {
        shmdt(segment_.shmaddr);
        XDestroyImage(image_);
        image_ = nullptr;
        return;  // a remote X server cannot share memory: plain XGetImage then
    }
    shared_ = true;
}

Frame X11Screen::capture() {
    if (display_ == nullptr) attach();
    pacer_.waitForNextFrame();

    Window root = DefaultRootWindow(display_);
    if (shared_) {
        ErrorTrap trap(display_);
        if (!XShmGetImage(display_, root, image_, 0, 0, AllPlanes)) trap.check("XShmGetImage");
        trap.check("XShmGetImage");
    } else {
        if (image_ != nullptr) XDestroyImage(image_);
        ErrorTrap trap(display_);
        image_ = XGetImage(display_, root, 0, 0, width_, height_, AllPlanes, ZPixmap);
        trap.check("XGetImage");
        if (image_ == nullptr) throw std::runtime_error("XGetImage of the screen failed");
    }
    requireTrueColour(image_);
    return Frame{width_, height_, image_->bytes_per_line, reinterpret_cast<const std::uint8_t*>(image_->data)};
}

Rgb X11Screen::readPixel(int x, int y) {
    Display* display = threadConnection();
    ErrorTrap trap(display);
    XImage* pixel = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    trap.check("XGetImage at " + pointText(x, y));
    if (pixel == nullptr) throw std::runtime_error("XGetImage at " + pointText(x, y) + " returned no image");
    unsigned long value = XGetPixel(pixel, 0, 0);
    Rgb colour{static_cast<std::uint8_t>((value & pixel->red_mask) >> 16),
               static_cast<std::uint8_t>((value & pixel->green_mask) >> 8),
               static_cast<std::uint8_t>(value & pixel->blue_mask)};
    bool trueColour = pixel->red_mask == 0xff0000 && pixel->green_mask == 0xff00 && pixel->blue_mask == 0xff;
    XDestroyImage(pixel);
    if (!trueColour) throw std::runtime_error("XGetImage at " + pointText(x, y) + ": unsupported screen format");
    return colour;
}

}  // namespace platform::x11
