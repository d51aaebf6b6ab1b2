#include "platform/x11/screen.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/x11/connection.h"

namespace platform::x11 {
namespace {

void requireTrueColour(const XImage* image) {
    if (image->bits_per_pixel != 32 || image->red_mask != 0xff0000 || image->green_mask != 0x00ff00 ||
        image->blue_mask != 0x0000ff || image->byte_order != LSBFirst) {
        throw std::runtime_error("unsupported screen format: " + std::to_string(image->bits_per_pixel) +
                                 " bits a pixel, red mask " + std::to_string(image->red_mask));
    }
}

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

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

X11Screen::~X11Screen() {
    if (display_ == nullptr) return;
    release();
    XCloseDisplay(display_);
}

void X11Screen::connect() {
    display_ = openConnection();
    pacer_.setRefreshRate(refreshRate(display_));
    canShare_ = XShmQueryExtension(display_);
    // The server tells of every change of the root's size with a ConfigureNotify, so a
    // capture need not ask for the size each time.
    XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask);
}

// Gives true when the root may have changed size since the last look: before the first, and
// whenever the server has told of a change since. Reads what has arrived, without waiting.
bool X11Screen::rootMayHaveResized() {
    bool resized = width_ == 0;
    XEvent event;
    while (XCheckWindowEvent(display_, DefaultRootWindow(display_), StructureNotifyMask, &event)) {
        if (event.type == ConfigureNotify) resized = true;
    }
    return resized;
}

// Gives true when the root's size changed since the image was made, which is then made
// again for the new size.
bool X11Screen::followRootSize() {
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(display_, DefaultRootWindow(display_), &root, &x, &y, &width, &height, &border, &depth)) {
        throw std::runtime_error("XGetGeometry of the root window failed");
    }
    if (static_cast<int>(width) == width_ && static_cast<int>(height) == height_) return false;
    release();
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    if (canShare_) {
        try {
            createSharedImage();
        } catch (const std::runtime_error&) {
            // A server on another machine, or a container without shared memory between
            // this process and the server: plain image reads from now on.
            release();
            canShare_ = false;
        }
    }
    return true;
}

void X11Screen::createSharedImage() {
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    image_ = XShmCreateImage(display_, visual, depth, ZPixmap, nullptr, &segment_, width_, height_);
    if (image_ == nullptr) throw std::runtime_error("XShmCreateImage(" + sizeText(width_, height_) + ") failed");
    const size_t bytes = static_cast<size_t>(image_->bytes_per_line) * height_;
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
        throw std::runtime_error("shmget(" + std::to_string(bytes) + " bytes): " + std::strerror(errno));
    }
    void* address = shmat(segment_.shmid, nullptr, 0);
    const int attachError = errno;
    // Marked for removal at once, the segment goes with the last to let go of it, also when
    // this process is killed from here on (left unmarked, its 8 MB would stay until the
    // machine restarts). Linux lets the server attach a segment so marked while this process
    // holds it.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        throw std::runtime_error(std::string("shmat: ") + std::strerror(attachError));
    }
    segment_.shmaddr = image_->data = static_cast<char*>(address);
    segment_.readOnly = False;
    ErrorTrap trap(display_);
    XShmAttach(display_, &segment_);
    trap.check("XShmAttach");
    attached_ = true;
}

// The one way the image and its segment go, from wherever they got to.
void X11Screen::release() {
    if (attached_) {
        XShmDetach(display_, &segment_);
        XSync(display_, False);
        attached_ = false;
    }
    if (segment_.shmaddr != nullptr) {
        shmdt(segment_.shmaddr);
        segment_.shmaddr = nullptr;
    }
    segment_.shmid = -1;
    if (image_ != nullptr) {
        // A shared image's own destroy function leaves the segment's memory alone.
        XDestroyImage(image_);
        image_ = nullptr;
    }
}

void X11Screen::grab() {
    Window root = DefaultRootWindow(display_);
    const std::string what = " of the screen (" + sizeText(width_, height_) + ")";
    ErrorTrap trap(display_);
    if (attached_) {
        const bool grabbed = XShmGetImage(display_, root, image_, 0, 0, AllPlanes);
        trap.check("XShmGetImage" + what);
        if (!grabbed) throw std::runtime_error("XShmGetImage" + what + " failed");
    } else {
        if (image_ != nullptr) XDestroyImage(image_);
        image_ = XGetImage(display_, root, 0, 0, width_, height_, AllPlanes, ZPixmap);
        trap.check("XGetImage" + what);
        if (image_ == nullptr) throw std::runtime_error("XGetImage" + what + " failed");
    }
    requireTrueColour(image_);
}

void X11Screen::setAside() {
    if (display_ == nullptr || capturer_.load() != std::this_thread::get_id()) return;
    release();
    // The next capture asks for the root's size and makes the image for it.
    width_ = 0;
    height_ = 0;
}

Frame X11Screen::capture() {
    if (display_ == nullptr) connect();
    capturer_ = std::this_thread::get_id();
    pacer_.waitForNextFrame();
    if (rootMayHaveResized()) followRootSize();
    try {
        grab();
    } catch (const std::runtime_error&) {
        // The root may have shrunk before the server's word of it arrived: once more at its
        // new size; a failure at an unchanged size is an error, never an old frame.
        if (!followRootSize()) throw;
        grab();
    }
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
