// The real adapters against the X server named by DISPLAY (the test command starts Xvfb
// with openbox for them, and Xorg's dummy driver for the XorgDisplay tests), with a
// QApplication on the same display as in the program: Qt's xcb plugin sets its own X error
// handlers, and the adapters' go on top of them.
// gtest and Qt before X11, whose macros (None, Bool) clash with them.
#include <gtest/gtest.h>

#include <QApplication>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XIproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/posix/processes.h"
#include "platform/sdl/audio.h"
#include "platform/x11/attention.h"
#include "platform/x11/connection.h"
#include "platform/x11/input.h"
#include "platform/x11/mouse_listener.h"
#include "platform/x11/screen.h"
#include "platform/x11/services.h"

namespace platform {
// A colour in a failed expectation, as the program writes colours.
void PrintTo(const Rgb& colour, std::ostream* out) {
    *out << "(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}
}  // namespace platform

namespace {

using namespace std::chrono_literals;
using platform::MouseButton;

// The handler Qt's xcb plugin set, which the adapters' passes the errors that are not theirs.
XErrorHandler qtErrorHandler = nullptr;

// Runs a shell command; a test fails on a command that fails.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Keeps trying until the condition holds or a few seconds have passed; gives whether it held.
template <class Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Whether the window manager lists the window among its clients.
bool listedByTheWindowManager(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 1024,
                       False, XA_WINDOW, &type, &format, &count, &after, &data);
    const auto* windows = reinterpret_cast<const unsigned long*>(data);
    const bool listed = data != nullptr && std::find(windows, windows + count, window) != windows + count;
    if (data != nullptr) XFree(data);
    return listed;
}

// A plain X window of one colour, mapped and placed where the window manager put it.
class ColourWindow {
public:
    // Where the window manager puts it, or at `at` (the user's choice, which it keeps).
    ColourWindow(unsigned long rgb, int width, int height, long events = 0,
                 std::optional<std::pair<int, int>> at = std::nullopt) {
        display_ = XOpenDisplay(nullptr);
        const auto [x, y] = at.value_or(std::pair{0, 0});
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, 0, rgb);
        if (at) {
            XSizeHints hints{};
            hints.flags = USPosition;
            hints.x = x;
            hints.y = y;
            XSetWMNormalHints(display_, window_, &hints);
        }
        XSelectInput(display_, window_, events | StructureNotifyMask | ExposureMask);
        XMapRaised(display_, window_);
        XEvent event;
        do XNextEvent(display_, &event);
        while (event.type != Expose);
        // Shown, so placed: the window manager maps a window where it has put it.
        EXPECT_TRUE(eventually([&] { return managed(); })) << "the window manager never took the window";
        Window child;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x_, &y_, &child);
        width_ = width;
        height_ = height;
    }
    ~ColourWindow() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
        // The next connection may get the same window id: the window manager must have let go
        // of this one first, or it takes the new window for the old.
        EXPECT_TRUE(eventually([&] { return !managed(); })) << "the window manager kept the window";
        XCloseDisplay(display_);
    }
    int centreX() const { return x_ + width_ / 2; }
    int centreY() const { return y_ + height_ / 2; }
    Display* display() const { return display_; }
    Window window() const { return window_; }

    // The events of the given types this window gets, once at least `count` of them that
    // satisfy `counts` have come (or a few seconds passed): the window manager passes clicks
    // on when it has looked at them. Later ones that the server had sent by then come too.
    template <class Counts>
    std::vector<XEvent> collect(std::initializer_list<int> types, std::size_t count, Counts counts) {
        std::vector<XEvent> found;
        auto take = [&] {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                for (int type : types) {
                    if (event.type == type) found.push_back(event);
                }
            }
        };
        eventually([&] {
            take();
            return static_cast<std::size_t>(std::count_if(found.begin(), found.end(), counts)) >= count;
        });
        XSync(display_, False);
        take();
        return found;
    }
    std::vector<XEvent> collect(std::initializer_list<int> types, std::size_t count) {
        return collect(types, count, [](const XEvent&) { return true; });
    }

private:
    bool managed() { return listedByTheWindowManager(display_, window_); }

    Display* display_;
    Window window_;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// Left-clicks the bare desktop in its top-left corner (where the window manager does
// nothing with it) until a listener has heard one of those clicks, so that what a test does
// next happens while the listener listens.
class ListenerProbe {
public:
    static bool isProbe(int x, int y) { return x == 2 && y == 2; }
    // For the listener's handler.
    void heard() { heard_ = true; }
    void clickUntilHeard() {
        EXPECT_TRUE(eventually([&] {
            if (!heard_) run("xdotool mousemove 2 2 click 1");
            return heard_.load();
        })) << "the listener never heard a click";
    }

private:
    std::atomic<bool> heard_{false};
};

using X11AdapterTest = ::testing::Test;

TEST_F(X11AdapterTest, EachReadGivesThePixelAsTheScreenShowsItThen) {
    ColourWindow window(0x1e90ff, 200, 120);
    platform::x11::X11Screen screen;
    const int x = window.centreX();
    const int y = window.centreY();
    EXPECT_EQ(screen.readPixel(x, y), (platform::Rgb{30, 144, 255}));
    EXPECT_EQ(screen.nextPixel(x, y), (platform::Rgb{30, 144, 255}));
    // Repainted between two reads: the next read sees the new colour, nothing is kept.
    XSetWindowBackground(window.display(), window.window(), 0x16a34a);
    XClearWindow(window.display(), window.window());
    XSync(window.display(), False);
    EXPECT_EQ(screen.nextPixel(x, y), (platform::Rgb{22, 163, 74}));
    EXPECT_EQ(screen.readPixel(x, y), (platform::Rgb{22, 163, 74}));
}

// A point outside the screen fails with its own kind of error, which names the point and the
// screen's size, from either read, on any thread's connection.
void expectOutsideTheScreen(platform::x11::X11Screen& screen, int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    for (auto [x, y] : {std::pair{width, 5}, {-1, 5}, {5, height}, {-3, 5000}}) {
        const std::string message = "point " + platform::pointText(x, y) + " is outside the " + size + " screen";
        for (bool paced : {false, true}) {
            try {
                paced ? screen.nextPixel(x, y) : screen.readPixel(x, y);
                ADD_FAILURE() << "no error for " << message;
            } catch (const std::out_of_range& error) {
                EXPECT_EQ(error.what(), message);
            }
        }
    }
}

TEST_F(X11AdapterTest, PointsOutsideTheScreenAreErrorsThatNameThePointAndTheScreensSize) {
    platform::x11::X11Screen screen;
    Display* display = platform::x11::threadConnection();
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    expectOutsideTheScreen(screen, width, height);
    // On a thread and a connection of its own, as the monitor thread reads.
    std::thread([&] { expectOutsideTheScreen(screen, width, height); }).join();
    // The process goes on, and so do its connections.
    ColourWindow blue(0x1e90ff, 60, 60);
    EXPECT_EQ(screen.readPixel(blue.centreX(), blue.centreY()), (platform::Rgb{30, 144, 255}));
    EXPECT_EQ(screen.readPixel(width - 1, height - 1), screen.nextPixel(width - 1, height - 1));
}

// A capture holds what single reads give at each of its points, and only the part of the
// rectangle that lies on the screen.
TEST_F(X11AdapterTest, ACaptureShowsWhatReadsShowAndOnlyThePartOnTheScreen) {
    ColourWindow green(0x16a34a, 120, 80, 0, std::pair{40, 30});
    platform::x11::X11Screen screen;
    Display* display = platform::x11::threadConnection();
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    // The window's frame is in the rectangle, and the window manager may draw it anew while
    // the reads are made (as the keyboard arrives): a capture that a read disagrees with is
    // made again, a few times. One that puts its pixels in the wrong places never agrees.
    const platform::ScreenArea around{green.centreX() - 100, green.centreY() - 60, 200, 120};
    std::string disagreement;
    const bool agrees = eventually([&] {
        const platform::Capture shot = screen.capture(around);
        if (shot.pixels.size() != 200u * 120u) {
            disagreement = "a capture of " + std::to_string(shot.pixels.size()) + " pixels";
            return false;
        }
        for (int y = shot.area.top; y < shot.area.top + shot.area.height; y += 7) {
            for (int x = shot.area.left; x < shot.area.left + shot.area.width; x += 9) {
                const platform::Rgb read = screen.readPixel(x, y);
                if (shot.at(x, y) != read) {
                    disagreement = platform::pointText(x, y) + ": captured " + ::testing::PrintToString(shot.at(x, y)) +
                                   ", read " + ::testing::PrintToString(read);
                    return false;
                }
            }
        }
        return shot.at(green.centreX(), green.centreY()) == platform::Rgb{22, 163, 74};
    });
    EXPECT_TRUE(agrees) << disagreement;

    const platform::Capture corner = screen.capture({width - 10, height - 5, 30, 30});
    EXPECT_EQ(corner.area.left, width - 10);
    EXPECT_EQ(corner.area.width, 10);
    EXPECT_EQ(corner.area.height, 5);
    EXPECT_EQ(corner.pixels.size(), 50u);
    EXPECT_EQ(corner.at(width - 1, height - 1), screen.readPixel(width - 1, height - 1));
    EXPECT_EQ(screen.capture({-50, -50, 20, 20}).pixels.size(), 0u) << "nothing of it on the screen";
}

// An Xvfb of its own with a screen of the given size and depth, and no window manager, so
// that windows stay where they are made; ended by its process id.
class OwnXvfb {
public:
    OwnXvfb(int width, int height, int depth) {
        int announce[2];
        EXPECT_EQ(::pipe(announce), 0);
        const pid_t test = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Ended with the test binary even when it ends without destructors (a lost display
            // or a sanitizer's report ends it at once).
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != test) ::_exit(127);
            ::close(announce[0]);
            // Quiet: it says aloud each display number it finds taken.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(announce[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(announce[1]);
        // Xvfb writes the number and its newline in two writes, and ends when the second
        // finds the pipe closed: read up to the newline.
        std::string number;
        char c = 0;
        while (number.size() < 16 && ::read(announce[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(announce[0]);
        if (c == '\n' && !number.empty()) name_ = ":" + number;
    }
    ~OwnXvfb() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;  // empty when the server did not start
};

// Runs the body on a thread of its own, whose connections go to the named display.
template <class Body>
void onDisplay(const std::string& name, Body body) {
    const std::string before = std::getenv("DISPLAY");
    ::setenv("DISPLAY", name.c_str(), 1);
    std::thread(body).join();
    ::setenv("DISPLAY", before.c_str(), 1);
}

// Changes the size of the root window of the screen that `display` shows, through its one
// output, as a monitor unplugged or a lower resolution does. The mode made for a smaller size
// lives as long as `display`.
void resizeScreen(Display* display, int width, int height) {
    Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[0]);
    const RRCrtc crtc = output->crtc != 0 ? output->crtc : output->crtcs[0];
    RRMode mode = 0;
    for (int i = 0; i < resources->nmode; ++i) {
        if (static_cast<int>(resources->modes[i].width) == width && static_cast<int>(resources->modes[i].height) == height) {
            mode = resources->modes[i].id;
        }
    }
    if (mode == 0) {
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        XRRModeInfo made{};
        made.width = width;
        made.height = height;
        made.hTotal = width;
        made.vTotal = height;
        made.dotClock = 60ul * width * height;
        made.name = name.data();
        made.nameLength = static_cast<unsigned>(name.size());
        mode = XRRCreateMode(display, root, &made);
        XRRAddOutputMode(display, resources->outputs[0], mode);
    }
    const int millimetresWide = DisplayWidthMM(display, DefaultScreen(display));
    const int millimetresHigh = DisplayHeightMM(display, DefaultScreen(display));
    XGrabServer(display);
    XRRSetCrtcConfig(display, resources, crtc, CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(display, root, width, height, millimetresWide, millimetresHigh);
    XRRSetCrtcConfig(display, resources, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &resources->outputs[0], 1);
    XUngrabServer(display);
    XSync(display, False);
    XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
}

struct Corner {
    int x;
    int y;
    unsigned long pixel;     // as the screen stores it
    platform::Rgb expected;  // each channel scaled from its bits to 0..255, to the nearest step
};

// One-pixel windows at the corners, then both reads at each corner.
void expectCorners(Display* display, platform::x11::X11Screen& screen, const std::vector<Corner>& corners) {
    for (const Corner& c : corners) {
        Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), c.x, c.y, 1, 1, 0, 0, c.pixel);
        XMapRaised(display, window);
    }
    XSync(display, False);
    for (const Corner& c : corners) {
        SCOPED_TRACE(platform::pointText(c.x, c.y));
        EXPECT_EQ(screen.readPixel(c.x, c.y), c.expected);
        EXPECT_EQ(screen.nextPixel(c.x, c.y), c.expected);
    }
}

// Each format that Xvfb offers with colour masks (it has no depth 32; depth 24 and 30 take
// 32 bits a pixel, 15 and 16 take 16), read at the four corners of a screen, after it shrank
// and after it grew back, on one long-lived connection, as the watch reads. The guided setup's
// read and the watch's give the same colour, so what the setup stores the watch can match.
TEST(X11ScreenFormats, EachDepthReadsKnownPixelsAtTheCornersAsTheScreenShrinksAndGrows) {
    struct Case {
        int depth;
        std::vector<unsigned long> pixels;  // top left, top right, bottom left, bottom right
        std::vector<platform::Rgb> expected;
    };
    const Case cases[] = {
        {16, {0xffff, 0xf800, 0x8410, 0x1800}, {{255, 255, 255}, {255, 0, 0}, {132, 130, 132}, {25, 0, 0}}},
        {15, {0x7fff, 0x7c00, 0x4210, 0x0c00}, {{255, 255, 255}, {255, 0, 0}, {132, 132, 132}, {25, 0, 0}}},
        {24, {0xffffff, 0x1e90ff, 0x010203, 0x0000ff}, {{255, 255, 255}, {30, 144, 255}, {1, 2, 3}, {0, 0, 255}}},
        {30, {0x3fffffff, 0x20040001, 0x3ff00000, 0x000003ff}, {{255, 255, 255}, {128, 64, 0}, {255, 0, 0}, {0, 0, 255}}},
    };
    constexpr int kWidth = 320, kHeight = 200, kSmallWidth = 160, kSmallHeight = 120;
    auto corners = [](const Case& c, int width, int height) {
        const std::pair<int, int> at[] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
        std::vector<Corner> found;
        for (std::size_t i = 0; i < 4; ++i) found.push_back({at[i].first, at[i].second, c.pixels[i], c.expected[i]});
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        OwnXvfb server(kWidth, kHeight, c.depth);
        ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
        onDisplay(server.name(), [&] {
            Display* display = platform::x11::openConnection();
            ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), c.depth);
            platform::x11::X11Screen screen;
            expectCorners(display, screen, corners(c, kWidth, kHeight));
            expectOutsideTheScreen(screen, kWidth, kHeight);
            resizeScreen(display, kSmallWidth, kSmallHeight);
            expectCorners(display, screen, corners(c, kSmallWidth, kSmallHeight));
            expectOutsideTheScreen(screen, kSmallWidth, kSmallHeight);
            resizeScreen(display, kWidth, kHeight);
            expectCorners(display, screen, corners(c, kWidth, kHeight));
            expectOutsideTheScreen(screen, kWidth, kHeight);
            XCloseDisplay(display);
        });
    }
}

// A screen whose colours are in a colour map gives a clear error, never a wrong colour.
TEST(X11ScreenFormats, AScreenWithoutColourMasksIsAnErrorThatSaysSo) {
    OwnXvfb server(64, 48, 8);
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    onDisplay(server.name(), [&] {
        platform::x11::X11Screen screen;
        try {
            screen.readPixel(3, 4);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "XGetImage at (3, 4): unsupported screen format, depth 8 without colour masks");
        }
    });
}

int countedErrors = 0;
int countError(Display*, XErrorEvent*) {
    ++countedErrors;
    return 0;
}

// A request the server answers (its error comes in place of the reply) and one it does not
// (its error comes whenever the server gets to it).
void outOfScreenImage(Display* display) {
    if (XImage* image = XGetImage(display, DefaultRootWindow(display), -3, 5000, 1, 1, AllPlanes, ZPixmap)) {
        XDestroyImage(image);
    }
}
void mapNoWindow(Display* display) { XMapWindow(display, 0x1fffffff); }

TEST(X11ErrorHandlers, ATrapTakesTheErrorsOfTheCallsMadeWhileItListensAndNoOthers) {
    ASSERT_NE(qtErrorHandler, nullptr);
    using Provoke = void (*)(Display*);
    for (auto [name, provoke] : {std::pair<const char*, Provoke>{"reply", outOfScreenImage}, {"no reply", mapNoWindow}}) {
        SCOPED_TRACE(name);
        // A counting handler in the place of Qt's, then the adapters' on top of it.
        countedErrors = 0;
        XSetErrorHandler(countError);
        platform::x11::installErrorHandlers();
        Display* display = platform::x11::openConnection();
        provoke(display);
        XSync(display, False);
        EXPECT_EQ(countedErrors, 1) << "no trap listens";
        {
            platform::x11::ErrorTrap trap(display);
            provoke(display);
            EXPECT_TRUE(trap.failed());
        }
        EXPECT_EQ(countedErrors, 1) << "the trap's error reached the handler before";
        // An error still on its way when a trap is made belongs to the calls before it.
        provoke(display);
        {
            platform::x11::ErrorTrap trap(display);
            EXPECT_FALSE(trap.failed());
        }
        XSync(display, False);
        EXPECT_EQ(countedErrors, 2) << "the earlier call's error went astray";
        XCloseDisplay(display);
    }
    XSetErrorHandler(qtErrorHandler);
    platform::x11::installErrorHandlers();
}

TEST_F(X11AdapterTest, ADoubleClickArrivesAsTwoPressReleasePairsWhereAsked) {
    ColourWindow target(0x00c800, 160, 100, ButtonPressMask | ButtonReleaseMask);
    platform::x11::X11Input input;
    input.doubleClick(target.centreX(), target.centreY());
    auto events = target.collect({ButtonPress, ButtonRelease}, 4);
    ASSERT_EQ(events.size(), 4u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, i % 2 == 0 ? ButtonPress : ButtonRelease);
        EXPECT_EQ(events[i].xbutton.button, 1u);
        EXPECT_EQ(events[i].xbutton.x_root, target.centreX());
        EXPECT_EQ(events[i].xbutton.y_root, target.centreY());
    }
    input.moveTo(1, 1);
    Window root, child;
    int x, y, wx, wy;
    unsigned mask;
    XQueryPointer(target.display(), DefaultRootWindow(target.display()), &root, &child, &x, &y, &wx, &wy, &mask);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
}

// Stands between one client and the X server named by DISPLAY, passing the bytes on both
// ways, and holds the client's first press (an XTEST request for a core or a device button
// press) back until `beforePress` has run. Another client's move then comes between the
// client's own move and its press, as it does when the server gives another client its turn
// right there, which a loaded server can do.
class PressHeldBack {
public:
    explicit PressHeldBack(std::function<void()> beforePress) : beforePress_(std::move(beforePress)) {
        Display* display = XOpenDisplay(nullptr);
        int event = 0;
        int error = 0;
        int major = 0;
        EXPECT_TRUE(XQueryExtension(display, "XTEST", &xtest_, &event, &error));
        EXPECT_TRUE(XQueryExtension(display, "XInputExtension", &major, &deviceEvents_, &error));
        XCloseDisplay(display);
        const std::string server = std::getenv("DISPLAY");
        serverSocket_ = "/tmp/.X11-unix/X" + server.substr(1, server.find('.') - 1);
        // An abstract socket, which libxcb tries first: nothing is left behind on disk.
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (number_ = 500; number_ < 600; ++number_) {
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number_);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) == 0) break;
        }
        EXPECT_EQ(::listen(listener_, 1), 0);
        passer_ = std::thread([this] { pass(); });
    }
    ~PressHeldBack() {
        ::shutdown(listener_, SHUT_RDWR);  // wakes the accept when no client came
        passer_.join();
        ::close(listener_);
    }
    std::string display() const { return ":" + std::to_string(number_); }
    bool held() const { return held_; }

private:
    static bool readAll(int fd, unsigned char* to, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = ::read(fd, to + done, size - done);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
    static bool writeAll(int fd, const unsigned char* from, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = ::write(fd, from + done, size - done);
            if (put <= 0) return false;
            done += static_cast<std::size_t>(put);
        }
        return true;
    }
    void pass() {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, serverSocket_.data(), serverSocket_.size());
        if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            std::thread back([&] {
                unsigned char buffer[4096];
                for (ssize_t got; (got = ::read(server, buffer, sizeof buffer)) > 0;) {
                    if (!writeAll(client, buffer, static_cast<std::size_t>(got))) break;
                }
                ::shutdown(client, SHUT_RDWR);
            });
            forward(client, server);
            ::shutdown(server, SHUT_RDWR);
            back.join();
        }
        ::close(server);
        ::close(client);
    }
    // The client's bytes, one request at a time; the client is little-endian, as the machine.
    void forward(int client, int server) {
        std::vector<unsigned char> setup(12);
        if (!readAll(client, setup.data(), setup.size())) return;
        auto padded = [](std::size_t size) { return (size + 3) / 4 * 4; };
        setup.resize(12 + padded(setup[6] | setup[7] << 8) + padded(setup[8] | setup[9] << 8));
        if (!readAll(client, setup.data() + 12, setup.size() - 12) || !writeAll(server, setup.data(), setup.size())) return;
        constexpr unsigned char kFakeInput = 2;  // XTEST's request for an event
        for (;;) {
            std::vector<unsigned char> request(4);
            if (!readAll(client, request.data(), 4)) return;
            std::size_t units = request[2] | request[3] << 8;
            std::size_t header = 4;
            if (units == 0) {  // BIG-REQUESTS: the length follows
                request.resize(8);
                if (!readAll(client, request.data() + 4, 4)) return;
                units = request[4] | request[5] << 8 | request[6] << 16 | std::size_t{request[7]} << 24;
                header = 8;
            }
            const std::size_t start = request.size();
            request.resize(std::max(units * 4, start));
            if (!readAll(client, request.data() + start, request.size() - start)) return;
            const int type = request.size() > header ? request[header] & 0x7f : 0;
            if (!held_ && request[0] == xtest_ && request[1] == kFakeInput &&
                (type == ButtonPress || type == deviceEvents_ + XI_DeviceButtonPress)) {
                held_ = true;
                beforePress_();
            }
            if (!writeAll(server, request.data(), request.size())) return;
        }
    }

    std::function<void()> beforePress_;
    int xtest_ = 0;
    int deviceEvents_ = 0;
    std::string serverSocket_;
    int listener_ = -1;
    int number_ = 0;
    std::atomic<bool> held_{false};
    std::thread passer_;
};

TEST_F(X11AdapterTest, EachPressOfADoubleClickLandsWhereAskedThoughAnotherClientMovedThePointerJustBefore) {
    ColourWindow button(0x00c800, 160, 100, ButtonPressMask | ButtonReleaseMask, std::pair{300, 300});
    ColourWindow elsewhere(0x0000c8, 160, 100, ButtonPressMask | ButtonReleaseMask, std::pair{900, 300});
    Display* hand = XOpenDisplay(nullptr);
    PressHeldBack server([&] {
        XTestFakeMotionEvent(hand, DefaultScreen(hand), elsewhere.centreX(), elsewhere.centreY(), CurrentTime);
        XSync(hand, False);  // the move is made before the press goes on
    });
    onDisplay(server.display(), [&] { platform::x11::X11Input().doubleClick(button.centreX(), button.centreY()); });
    EXPECT_TRUE(server.held()) << "the press never went through the go-between";

    const auto clicks = button.collect({ButtonPress, ButtonRelease}, 4);
    ASSERT_EQ(clicks.size(), 4u) << "a press landed where the other client had moved the pointer";
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        EXPECT_EQ(clicks[i].type, i % 2 == 0 ? ButtonPress : ButtonRelease);
        EXPECT_EQ(clicks[i].xbutton.x_root, button.centreX());
        EXPECT_EQ(clicks[i].xbutton.y_root, button.centreY());
    }
    // Anything for the other window came before the button's last release.
    EXPECT_TRUE(elsewhere.collect({ButtonPress, ButtonRelease}, 0).empty());
    XCloseDisplay(hand);
}

// The window with the keyboard, as the server has it.
Window focusOf(Display* display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

TEST_F(X11AdapterTest, TheKeyboardGoesBackAfterADoubleClickAndAFocusChangeMadeLateForTheClickDoesNotTakeIt) {
    ColourWindow notes(0xf0f0f0, 200, 120, FocusChangeMask, std::pair{600, 100});
    ColourWindow dialer(0x00c800, 160, 100, ButtonPressMask | ButtonReleaseMask, std::pair{100, 400});
    run("xdotool windowactivate --sync " + std::to_string(notes.window()));
    ASSERT_TRUE(eventually([&] { return focusOf(notes.display()) == notes.window(); }));

    platform::x11::X11Input input;
    EXPECT_EQ(input.keyboardOwnerApartFrom(notes.centreX(), notes.centreY()), 0u) << "a click into the owner itself";
    const platform::WindowHandle owner = input.keyboardOwnerApartFrom(dialer.centreX(), dialer.centreY());
    ASSERT_EQ(owner, notes.window());
    // The window manager gets to the click only after the keyboard was given back, as on a
    // busy machine: it holds the pointer at each press until it has looked at it.
    const char* manager = std::getenv("WINDOW_MANAGER_PID");
    ASSERT_NE(manager, nullptr) << "run under tests/with-virtual-display.sh";
    {
        // Going on again whatever happens meanwhile: the later tests need it.
        struct Held {
            pid_t pid;
            ~Held() { kill(pid, SIGCONT); }
        } held{std::atoi(manager)};
        ASSERT_EQ(kill(held.pid, SIGSTOP), 0);
        input.doubleClick(dialer.centreX(), dialer.centreY());
        input.giveKeyboardBack(owner);
    }
    const auto clicks = dialer.collect({ButtonPress, ButtonRelease}, 4);
    ASSERT_EQ(clicks.size(), 4u);
    std::this_thread::sleep_for(200ms);  // time for the window manager to make a change, were it to make one
    EXPECT_EQ(focusOf(notes.display()), notes.window()) << "the window manager's late look at the click took the keyboard";

    // The dialer answers late, for the click's last event, as a busy one does.
    XSetInputFocus(dialer.display(), dialer.window(), RevertToParent, clicks.back().xbutton.time);
    XSync(dialer.display(), False);  // carried out, or dropped, by the server now
    EXPECT_EQ(focusOf(notes.display()), notes.window()) << "a late focus change for the click took the keyboard";
}

// The wait after a click wakes when the window manager activates another window, and asks the
// server for nothing once it is over: a later change leaves no event behind on the connection.
TEST_F(X11AdapterTest, TheKeyboardWaitWakesWhenTheActiveWindowChangesAndLeavesNothingBehind) {
    ColourWindow notes(0xf0f0f0, 200, 120, FocusChangeMask, std::pair{600, 100});
    ColourWindow dialer(0x00c800, 160, 100, 0, std::pair{100, 400});
    run("xdotool windowactivate --sync " + std::to_string(notes.window()));
    platform::x11::X11Input input;
    input.moveTo(321, 234);
    EXPECT_TRUE(input.pointerPosition() == (platform::Point{321, 234}));

    auto waited = [&](double seconds) {
        const auto since = std::chrono::steady_clock::now();
        input.waitForKeyboardChange(seconds);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    };
    EXPECT_GE(waited(0.3), 0.29) << "nothing changed";
    std::thread activate([&] {
        std::this_thread::sleep_for(300ms);
        run("xdotool windowactivate " + std::to_string(dialer.window()));
    });
    EXPECT_LT(waited(8), 5) << "the dialer was activated 0.3 s into the wait";
    activate.join();
    ASSERT_TRUE(eventually([&] { return input.keyboardOwnerApartFrom(dialer.centreX(), dialer.centreY()) == 0; }));

    run("xdotool windowactivate --sync " + std::to_string(notes.window()));
    Display* connection = platform::x11::threadConnection();
    XSync(connection, False);
    XEvent event;
    EXPECT_FALSE(XCheckWindowEvent(connection, DefaultRootWindow(connection), PropertyChangeMask, &event));
}

// The atoms in a window's _NET_WM_STATE.
std::vector<Atom> netWmState(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                       &format, &count, &after, &data);
    std::vector<Atom> atoms;
    if (data != nullptr) {
        const auto* held = reinterpret_cast<const unsigned long*>(data);
        atoms.assign(held, held + count);
        XFree(data);
    }
    return atoms;
}

struct AttentionMarks {
    bool demandsAttention = false;  // _NET_WM_STATE_DEMANDS_ATTENTION, as the window manager keeps it
    bool urgent = false;            // the urgency hint in WM_HINTS
    friend bool operator==(const AttentionMarks&, const AttentionMarks&) = default;
};

AttentionMarks attentionMarks(Display* display, Window window) {
    XSync(display, False);
    const auto state = netWmState(display, window);
    const Atom demands = XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
    AttentionMarks marks;
    marks.demandsAttention = std::find(state.begin(), state.end(), demands) != state.end();
    if (XWMHints* hints = XGetWMHints(display, window)) {
        marks.urgent = (hints->flags & XUrgencyHint) != 0;
        XFree(hints);
    }
    return marks;
}

long wmState(Display* display, Window window) {
    const Atom wmStateAtom = XInternAtom(display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, wmStateAtom, 0, 2, False, wmStateAtom, &type, &format, &count, &after, &data);
    const long state = data != nullptr && count > 0 ? static_cast<long>(*reinterpret_cast<unsigned long*>(data)) : -1;
    if (data != nullptr) XFree(data);
    return state;
}

// Taskbars and docks mark a window that asks for attention by either sign; the window itself
// neither shows nor takes the keyboard, and its other hints stay as the toolkit set them.
TEST_F(X11AdapterTest, AttentionMarksTheWindowBothWaysWithoutShowingItOrTakingTheKeyboardAndEndsAgain) {
    enum class Where { Shown, Minimised };
    for (const Where where : {Where::Shown, Where::Minimised}) {
        SCOPED_TRACE(where == Where::Shown ? "shown, not active" : "minimised");
        ColourWindow notes(0xf0f0f0, 200, 120, 0, std::pair{600, 100});
        ColourWindow ours(0x1e1e2e, 200, 120, 0, std::pair{100, 400});
        XWMHints input{};
        input.flags = InputHint;
        input.input = True;
        XSetWMHints(ours.display(), ours.window(), &input);
        XSync(ours.display(), False);
        if (where == Where::Minimised) {
            XIconifyWindow(ours.display(), ours.window(), DefaultScreen(ours.display()));
            XSync(ours.display(), False);
            ASSERT_TRUE(eventually([&] { return wmState(ours.display(), ours.window()) == IconicState; }));
        }
        run("xdotool windowactivate --sync " + std::to_string(notes.window()));
        ASSERT_TRUE(eventually([&] { return focusOf(notes.display()) == notes.window(); }));

        platform::x11::X11Attention attention;
        attention.demand(ours.window(), true);
        EXPECT_TRUE(eventually([&] {
            return attentionMarks(ours.display(), ours.window()) == AttentionMarks{true, true};
        })) << "asked";
        std::this_thread::sleep_for(200ms);  // time for the window manager to act on it, were it to
        EXPECT_EQ(focusOf(notes.display()), notes.window()) << "the request took the keyboard";
        if (where == Where::Minimised) EXPECT_EQ(wmState(ours.display(), ours.window()), IconicState) << "shown";
        XWMHints* hints = XGetWMHints(ours.display(), ours.window());
        ASSERT_NE(hints, nullptr);
        EXPECT_TRUE((hints->flags & InputHint) != 0 && hints->input == True) << "the toolkit's hints were lost";
        XFree(hints);

        attention.demand(ours.window(), false);
        EXPECT_TRUE(eventually([&] {
            return attentionMarks(ours.display(), ours.window()) == AttentionMarks{false, false};
        })) << "ended";
    }
}

// A request made just before the window manager took the window (the program's window asks
// at once after a restart) is in its state once it has taken it.
TEST_F(X11AdapterTest, AttentionAskedBeforeTheWindowManagerTookTheWindowHoldsOnceItIsManaged) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 400, 200, 120, 0, 0, 0);
    // Shown without taking the keyboard, as the program's window is: a window that takes it
    // has the window manager's attention already, which ends the request.
    const unsigned long never = 0;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&never), 1);
    XSync(display, False);
    platform::x11::X11Attention().demand(window, true);
    XMapWindow(display, window);
    XSync(display, False);
    EXPECT_TRUE(eventually([&] { return wmState(display, window) == NormalState; })) << "never managed";
    EXPECT_TRUE(eventually([&] { return attentionMarks(display, window) == AttentionMarks{true, true}; }))
        << "state " << attentionMarks(display, window).demandsAttention << " urgent "
        << attentionMarks(display, window).urgent;
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_TRUE(eventually([&] { return !listedByTheWindowManager(display, window); }));
    XCloseDisplay(display);
}

TEST_F(X11AdapterTest, EscapeReachesTheFocusedWindow) {
    ColourWindow target(0x202020, 100, 100, KeyPressMask | KeyReleaseMask);
    XSetInputFocus(target.display(), target.window(), RevertToParent, CurrentTime);
    XSync(target.display(), False);
    platform::x11::X11Input input;
    input.pressEscape();
    auto events = target.collect({KeyPress, KeyRelease}, 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(XLookupKeysym(&events[0].xkey, 0), static_cast<KeySym>(XK_Escape));
}

// A button event as the listener's handler got it.
struct SeenClick {
    int x, y;
    MouseButton button;
    bool pressed;
};

TEST_F(X11AdapterTest, TheListenerSeesEveryClickWithoutTakingItAndStopsFromItsHandler) {
    ColourWindow target(0x303030, 200, 200, ButtonPressMask);
    std::vector<SeenClick> seen;
    ListenerProbe probe;
    std::thread clicker([&] {
        probe.clickUntilHeard();
        run("xdotool mousemove " + std::to_string(target.centreX()) + " " + std::to_string(target.centreY()) +
            " click 1 click 3");
        // Made while the handler holds its thread, as the setup's dismissal does.
        std::this_thread::sleep_for(500ms);
        run("xdotool mousemove 5 6 click 3");
    });
    platform::x11::X11MouseListener listener;
    int toldListening = 0;
    bool probeHeardFirst = false;
    listener.listen(
        [&](int x, int y, MouseButton button, bool pressed) {
            if (probe.isProbe(x, y)) {
                probeHeardFirst = probeHeardFirst || toldListening == 1;
                probe.heard();
                return platform::Listening::Continue;
            }
            seen.push_back({x, y, button, pressed});
            if (button == MouseButton::Right && pressed && seen.size() < 5) std::this_thread::sleep_for(1820ms);
            return (x == 5 && y == 6 && !pressed) ? platform::Listening::Stop : platform::Listening::Continue;
        },
        [&] { ++toldListening; });
    clicker.join();
    EXPECT_EQ(toldListening, 1);
    EXPECT_TRUE(probeHeardFirst) << "the listener told that it listens only after it heard a click";
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].button, MouseButton::Left);
    EXPECT_TRUE(seen[0].pressed);
    EXPECT_FALSE(seen[1].pressed);
    EXPECT_EQ(seen[2].button, MouseButton::Right);
    EXPECT_EQ(seen[2].x, target.centreX());
    EXPECT_EQ(seen[2].y, target.centreY());
    EXPECT_EQ(seen[4].x, 5);
    EXPECT_EQ(seen[4].y, 6);
    // The window below still got its clicks.
    auto atTheCentre = [&](const XEvent& e) {
        return e.xbutton.x_root == target.centreX() && e.xbutton.y_root == target.centreY();
    };
    auto presses = target.collect({ButtonPress}, 2, atTheCentre);

    EXPECT_EQ(std::count_if(presses.begin(), presses.end(), atTheCentre), 2);

}

// X events carry no mark of who made them: the setup tells this program's own input apart by
// its button. Its presses are XTEST's button 1, the primary one, and a step takes only right
// presses; another client's synthetic right-click (xdotool, a VNC server) is taken.
TEST_F(X11AdapterTest, TheListenerHearsThisProgramsOwnClicksOnlyAsThePrimaryButton) {
    std::vector<SeenClick> seen;
    ListenerProbe probe;
    std::thread clicker([&] {
        probe.clickUntilHeard();
        platform::x11::X11Input input;  // the setup's dismissal, on a connection of this thread's own
        input.moveTo(1, 1);
        input.click(1, 1);
        input.pressEscape();
        run("xdotool mousemove 5 6 click 3");
    });
    platform::x11::X11MouseListener listener;
    listener.listen(
        [&](int x, int y, MouseButton button, bool pressed) {
            if (probe.isProbe(x, y)) {
                probe.heard();
                return platform::Listening::Continue;
            }
            seen.push_back({x, y, button, pressed});
            return (x == 5 && y == 6 && !pressed) ? platform::Listening::Stop : platform::Listening::Continue;
        },
        [] {});
    clicker.join();
    ASSERT_EQ(seen.size(), 4u);
    const SeenClick expected[] = {{1, 1, MouseButton::Left, true}, {1, 1, MouseButton::Left, false},
                             {5, 6, MouseButton::Right, true}, {5, 6, MouseButton::Right, false}};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].x, expected[i].x);
        EXPECT_EQ(seen[i].y, expected[i].y);
        EXPECT_EQ(seen[i].button, expected[i].button);
        EXPECT_EQ(seen[i].pressed, expected[i].pressed);
    }
}

TEST_F(X11AdapterTest, AnErrorInTheHandlerReachesTheWaitingThread) {
    ListenerProbe probe;
    std::thread clicker([&] { probe.clickUntilHeard(); });
    platform::x11::X11MouseListener listener;
    EXPECT_THROW(listener.listen([&](int, int, MouseButton, bool) -> platform::Listening {
        probe.heard();
        throw std::runtime_error("cannot write creatingCoords.tmp");
    }, [] {}),
                 std::runtime_error);
    clicker.join();
}

TEST(LinuxProcesses, ListsThisProcessWithItsFullNameAndStartTime) {
    platform::posix::LinuxProcesses processes;
    const auto listed = processes.list({});
    auto self = std::find_if(listed.begin(), listed.end(), [](const auto& p) { return p.pid == ::getpid(); });
    ASSERT_NE(self, listed.end());
    EXPECT_EQ(self->name, "x11_adapter_tests");  // longer than the 15 characters of comm
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LT(self->startTime, now + 1);
    EXPECT_GT(self->startTime, now - 3600);
}

TEST(LinuxProcesses, KillEndsWithSignal9AndTellsAGoneProcessApart) {
    pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    platform::posix::LinuxProcesses processes;
    processes.kill(child, 9);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), 9);
    try {
        processes.kill(child, 9);
        FAIL() << "no error";
    } catch (const platform::KillError& error) {
        EXPECT_EQ(error.reason, platform::KillError::Reason::GoneOrDenied);
    }
}

TEST(LinuxProcesses, StartSelfPassesTheStartPathAndTheGivenEnvironmentAndWaits) {
    const auto report = std::filesystem::temp_directory_path() / ("restart-report-" + std::to_string(::getpid()));
    // RESTART_REPORT goes on as inherited; RESTART_GIVEN as given, in place of the inherited one.
    ::setenv("RESTART_REPORT", report.c_str(), 1);
    ::setenv("RESTART_GIVEN", "inherited", 1);
    platform::posix::LinuxProcesses processes;
    EXPECT_EQ(processes.startSelfAndWait("./relative/start-path", {{"RESTART_GIVEN", "given"}}), 7);
    ::unsetenv("RESTART_GIVEN");
    std::ifstream in(report);
    std::string argc, argument, cwd, given;
    std::getline(in, argc);
    std::getline(in, argument);
    std::getline(in, cwd);
    std::getline(in, given);
    std::filesystem::remove(report);
    EXPECT_EQ(argc, "2");
    EXPECT_EQ(argument, "./relative/start-path");
    EXPECT_EQ(cwd, std::filesystem::current_path().string());
    EXPECT_EQ(given, "given");
}

TEST(SdlAudio, APromptPlaysIntoTheDiskDriverFile) {
    const auto file = std::filesystem::temp_directory_path() / ("audio-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // A 0.1 s square wave as a RIFF WAVE, mono 16 bits at 44,100 Hz.
    std::vector<std::uint8_t> wave(44 + 8820);
    auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) wave[at + i] = v >> (8 * i); };
    auto put16 = [&](std::size_t at, std::uint16_t v) { wave[at] = v & 0xff; wave[at + 1] = v >> 8; };
    std::memcpy(wave.data(), "RIFF", 4); put32(4, 36 + 8820); std::memcpy(&wave[8], "WAVEfmt ", 8);
    put32(16, 16); put16(20, 1); put16(22, 1); put32(24, 44100); put32(28, 88200); put16(32, 2); put16(34, 16);
    std::memcpy(&wave[36], "data", 4); put32(40, 8820);
    for (std::size_t i = 0; i < 4410; ++i) put16(44 + 2 * i, (i / 50) % 2 ? 8000 : static_cast<std::uint16_t>(-8000));

    auto handlers = [] {
        std::vector<void (*)(int)> found;
        for (int signal : {SIGTERM, SIGINT}) {
            struct sigaction now {};
            ::sigaction(signal, nullptr, &now);
            found.push_back(now.sa_handler);
        }
        return found;
    };
    const auto before = handlers();

    platform::sdl::SdlAudio audio;
    audio.play(wave);
    audio.play(wave);  // a second prompt may overlap the first
    // SIGTERM (a logout) and SIGINT (Ctrl+C) end the process as they did before any prompt.
    EXPECT_EQ(handlers(), before);
    // The disk driver writes as the mix plays.
    ASSERT_TRUE(eventually([&] {
        std::error_code error;
        return std::filesystem::file_size(file, error) > 8820u && !error;
    }));
    std::ifstream in(file, std::ios::binary);
    std::vector<char> written((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(file);
    EXPECT_NE(std::count(written.begin(), written.end(), 0), static_cast<long>(written.size()));
}

// On Xorg's dummy driver (tests/with-virtual-display.sh --xorg), whose 3840x1080 screen
// RandR can resize, which Xvfb's cannot.
class XorgDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("CLERIVO_XORG_DUMMY") == nullptr) {
            GTEST_SKIP() << "needs Xorg's dummy driver: tests/with-virtual-display.sh --xorg";
        }
    }
    void TearDown() override {
        if (std::getenv("CLERIVO_XORG_DUMMY") != nullptr) run("xrandr -s 3840x1080");
    }
};

TEST_F(XorgDisplay, TheReadFollowsTheRootWindowsSize) {
    // Inside the smallest size below.
    ColourWindow blue(0x1e90ff, 200, 120, 0, std::pair{300, 200});
    ASSERT_LT(blue.centreX(), 1280);
    ASSERT_LT(blue.centreY(), 720);
    platform::x11::X11Screen screen;
    EXPECT_EQ(screen.nextPixel(blue.centreX(), blue.centreY()), (platform::Rgb{30, 144, 255}));
    expectOutsideTheScreen(screen, 3840, 1080);
    // Smaller (a monitor unplugged), smaller again, then back.
    for (auto [width, height] : {std::pair{1920, 1080}, {1280, 720}, {3840, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        run("xrandr -s " + std::to_string(width) + "x" + std::to_string(height));
        EXPECT_EQ(screen.nextPixel(blue.centreX(), blue.centreY()), (platform::Rgb{30, 144, 255}));
        EXPECT_NO_THROW(screen.nextPixel(width - 1, height - 1));
        expectOutsideTheScreen(screen, width, height);
    }
}

TEST_F(XorgDisplay, TheRefreshRateIsThatOfThePrimaryCrtcsMode) {
    Display* display = platform::x11::openConnection();
    // The configuration's mode: 160 MHz over 4848 by 1102.
    EXPECT_DOUBLE_EQ(platform::x11::refreshRate(display), 160e6 / (4848.0 * 1102.0));
    run("xrandr -s 1920x1080");
    // The dummy driver's 1920x1080 mode, which xrandr lists at 59.96 Hz.
    EXPECT_NEAR(platform::x11::refreshRate(display), 59.96, 0.005);
    XCloseDisplay(display);
}

}  // namespace

int main(int argc, char** argv) {
    // Started by StartSelfPassesTheStartPathAndTheGivenEnvironmentAndWaits: report what it was
    // given and end.
    if (const char* report = std::getenv("RESTART_REPORT"); report != nullptr && argc == 2) {
        const char* given = std::getenv("RESTART_GIVEN");
        std::ofstream(report) << argc << "\n" << argv[1] << "\n" << std::filesystem::current_path().string() << "\n"
                              << (given != nullptr ? given : "") << "\n";
        return 7;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // As the program starts: the real services (the double-click takes its gap from the
    // clock), the application object, then the adapters' X error handlers over Qt's.
    platform::install(platform::x11::services());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    qtErrorHandler = XSetErrorHandler(nullptr);
    XSetErrorHandler(qtErrorHandler);
    platform::x11::installErrorHandlers();
    return RUN_ALL_TESTS();
}
