// The real adapters against the X server named by DISPLAY (the test command starts Xvfb
// with openbox for them).
// gtest before X11, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/posix/processes.h"
#include "platform/sdl/audio.h"
#include "platform/x11/connection.h"
#include "platform/x11/input.h"
#include "platform/x11/mouse_listener.h"
#include "platform/x11/screen.h"
#include "platform/x11/services.h"

namespace {

using namespace std::chrono_literals;
using platform::MouseButton;

// A plain X window of one colour, mapped and placed where the window manager put it.
class ColourWindow {
public:
    ColourWindow(unsigned long rgb, int width, int height, long events = 0) {
        display_ = XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0, rgb);
        XSelectInput(display_, window_, events | StructureNotifyMask | ExposureMask);
        XMapRaised(display_, window_);
        XEvent event;
        do XNextEvent(display_, &event);
        while (event.type != Expose);
        std::this_thread::sleep_for(200ms);  // let the window manager finish placing it
        XSync(display_, False);
        Window child;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x_, &y_, &child);
        width_ = width;
        height_ = height;
    }
    ~ColourWindow() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    int centreX() const { return x_ + width_ / 2; }
    int centreY() const { return y_ + height_ / 2; }
    Display* display() const { return display_; }
    Window window() const { return window_; }

    // The events of the given types that arrived within the time given.
    std::vector<XEvent> collect(std::initializer_list<int> types, std::chrono::milliseconds within) {
        std::vector<XEvent> found;
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                for (int type : types) {
                    if (event.type == type) found.push_back(event);
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return found;
    }

private:
    Display* display_;
    Window window_;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
};

class X11AdapterTest : public ::testing::Test {
protected:
    // The real services: the double-click takes its gap from the clock.
    static void SetUpTestSuite() { platform::install(platform::x11::services()); }
};

TEST_F(X11AdapterTest, CaptureAndPixelReadGiveExactColours) {
    ColourWindow blue(0x1e90ff, 200, 120);
    platform::x11::X11Screen screen;
    const platform::Frame frame = screen.capture();
    EXPECT_EQ(frame.width, 1920);
    EXPECT_EQ(frame.height, 1080);
    EXPECT_EQ(frame.at(blue.centreX(), blue.centreY()), (platform::Rgb{30, 144, 255}));
    EXPECT_EQ(screen.readPixel(blue.centreX(), blue.centreY()), (platform::Rgb{30, 144, 255}));
}

TEST_F(X11AdapterTest, PointsOutsideTheScreenAreErrors) {
    platform::x11::X11Screen screen;
    EXPECT_THROW(screen.capture().at(1920, 5), std::out_of_range);
    EXPECT_THROW(screen.capture().at(-1, 5), std::out_of_range);
    try {
        screen.readPixel(-3, 5000);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("XGetImage at (-3, 5000)"), std::string::npos) << error.what();
    }
}

TEST_F(X11AdapterTest, EachCaptureWaitsForTheNextFrame) {
    platform::x11::X11Screen screen;
    screen.capture();
    // The pacer counts each interval from the start of the capture before, so the clock
    // starts before a capture: the six captures after it come at least 100 ms later at
    // 60 Hz, however long a capture takes; without pacing they take a few milliseconds.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 7; ++i) screen.capture();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
}

TEST_F(X11AdapterTest, ADoubleClickArrivesAsTwoPressReleasePairsWhereAsked) {
    ColourWindow target(0x00c800, 160, 100, ButtonPressMask | ButtonReleaseMask);
    platform::x11::X11Input input;
    input.doubleClick(target.centreX(), target.centreY());
    auto events = target.collect({ButtonPress, ButtonRelease}, 300ms);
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

TEST_F(X11AdapterTest, EscapeReachesTheFocusedWindow) {
    ColourWindow target(0x202020, 100, 100, KeyPressMask | KeyReleaseMask);
    XSetInputFocus(target.display(), target.window(), RevertToParent, CurrentTime);
    XSync(target.display(), False);
    platform::x11::X11Input input;
    input.pressEscape();
    auto events = target.collect({KeyPress, KeyRelease}, 300ms);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(XLookupKeysym(&events[0].xkey, 0), static_cast<KeySym>(XK_Escape));
}

TEST_F(X11AdapterTest, TheListenerSeesEveryClickWithoutTakingItAndStopsFromItsHandler) {
    ColourWindow target(0x303030, 200, 200, ButtonPressMask);
    struct Seen {
        int x, y;
        MouseButton button;
        bool pressed;
    };
    std::vector<Seen> seen;
    std::thread clicker([&] {
        std::this_thread::sleep_for(300ms);
        std::string command = "xdotool mousemove " + std::to_string(target.centreX()) + " " +
                              std::to_string(target.centreY()) + " click 1 click 3";
        EXPECT_EQ(std::system(command.c_str()), 0);
        // Made while the handler holds its thread, as the setup's dismissal does.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(std::system("xdotool mousemove 5 6 click 3"), 0);
    });
    platform::x11::X11MouseListener listener;
    listener.listen([&](int x, int y, MouseButton button, bool pressed) {
        seen.push_back({x, y, button, pressed});
        if (button == MouseButton::Right && pressed && seen.size() < 5) std::this_thread::sleep_for(1820ms);
        return (x == 5 && y == 6 && !pressed) ? platform::Listening::Stop : platform::Listening::Continue;
    });
    clicker.join();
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
    EXPECT_EQ(target.collect({ButtonPress}, 100ms).size(), 2u);
}

TEST_F(X11AdapterTest, AnErrorInTheHandlerReachesTheWaitingThread) {
    std::thread clicker([] {
        std::this_thread::sleep_for(300ms);
        std::system("xdotool mousemove 20 20 click 2");
    });
    platform::x11::X11MouseListener listener;
    EXPECT_THROW(listener.listen([](int, int, MouseButton, bool) -> platform::Listening {
        throw std::runtime_error("cannot write creatingCoords.tmp");
    }),
                 std::runtime_error);
    clicker.join();
}

TEST(LinuxProcesses, ListsThisProcessWithItsFullNameAndStartTime) {
    platform::posix::LinuxProcesses processes;
    const auto listed = processes.list();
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

TEST(LinuxProcesses, StartSelfPassesTheStartPathAndWaits) {
    const auto report = std::filesystem::temp_directory_path() / ("restart-report-" + std::to_string(::getpid()));
    ::setenv("RESTART_REPORT", report.c_str(), 1);
    platform::posix::LinuxProcesses processes;
    processes.startSelfAndWait("./relative/start-path");
    std::ifstream in(report);
    std::string argc, argument, cwd;
    std::getline(in, argc);
    std::getline(in, argument);
    std::getline(in, cwd);
    std::filesystem::remove(report);
    EXPECT_EQ(argc, "2");
    EXPECT_EQ(argument, "./relative/start-path");
    EXPECT_EQ(cwd, std::filesystem::current_path().string());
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

    platform::sdl::SdlAudio audio;
    audio.play(wave);
    audio.play(wave);  // a second prompt may overlap the first
    std::this_thread::sleep_for(600ms);
    std::ifstream in(file, std::ios::binary);
    std::vector<char> written((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(file);
    ASSERT_GT(written.size(), 8820u);
    EXPECT_NE(std::count(written.begin(), written.end(), 0), static_cast<long>(written.size()));
}

}  // namespace

int main(int argc, char** argv) {
    // Started by StartSelfPassesTheStartPathAndWaits: report what it was given and end.
    if (const char* report = std::getenv("RESTART_REPORT"); report != nullptr && argc == 2) {
        std::ofstream(report) << argc << "\n" << argv[1] << "\n" << std::filesystem::current_path().string() << "\n";
        return 7;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
