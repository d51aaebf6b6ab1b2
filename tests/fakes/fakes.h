#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calibration/shell.h"
#include "platform/services.h"

namespace fakes {

// Everything the fakes saw, as one ordered list of lines such as "log[success] Dialer Visible",
// "sleep 0.2", "double 40,50", "restart".
using Lines = std::vector<std::string>;

struct Recorder {
    std::vector<std::string> events;
    void add(const std::string& event) { events.push_back(event); }
    // The events that start with the given prefix, in order.
    std::vector<std::string> only(const std::string& prefix) const;
};

Lines concat(std::initializer_list<Lines> parts);

class FakeWindow : public calibration::Window {
public:
    explicit FakeWindow(Recorder& r) : r_(r) {}
    void log(const std::string& message, const std::string& tag) override { r_.add("log[" + tag + "] " + message); }
    void update_status(const std::string& status, const std::string& color) override {
        r_.add("status " + status + " " + color);
    }
    void show_default_image() override { r_.add("show default"); }
    void show_micOn_image() override { r_.add("show micOn"); }
    void show_dialer_image() override { r_.add("show dialer"); }
    void show_dispo_image() override { r_.add("show dispo"); }
    void minimise() override { r_.add("minimise"); }
    void restore() override { r_.add("restore"); }
    void keepOnTop() override { r_.add("on top"); }
    calibration::WindowPlacement placement() override { return placed; }
    void showTrouble(const std::string& status, bool asking) override {
        r_.add("trouble " + (status.empty() ? std::string("none") : status) + (asking ? " asking" : " quiet"));
    }
    calibration::WindowPlacement placed;  // what placement() answers

private:
    Recorder& r_;
};

class FakeClock;

// A small screen whose pixels a test sets; beforeNextPixel may change them before each of the
// watch's reads. Each nextPixel takes one frame of a 60 Hz display on frameClock, as a real
// one waits for it, and the fake display shows a new frame at every read.
class FakeScreen : public platform::Screen {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;
    static constexpr double kFrameSeconds = 1.0 / 60;
    FakeScreen();
    void set(int x, int y, platform::Rgb colour);
    platform::Rgb readPixel(int x, int y) override;
    platform::Rgb nextPixel(int x, int y) override;
    bool shows(int x, int y) override;  // whether area holds it
    platform::Capture capture(const platform::ScreenArea& wanted) override;

    bool showsTheUsersDesktop() override;

    platform::ScreenArea area{0, 0, kWidth, kHeight};  // what the screen holds now
    int hiddenDesktopLooks = 0;  // how many looks from now on find the user's desktop not shown
    int nextPixels = 0;          // how many nextPixel calls came
    int captures = 0;            // how many captures came
    FakeClock* frameClock = nullptr;
    std::function<void(FakeScreen&, int readNumber)> beforeNextPixel;
    std::string nextPixelError;  // when set, nextPixel throws it
    int refusedReads = 0;        // how many nextPixel calls from now on the system refuses (DesktopNotShown)
    // When not empty, readPixel and nextPixel answer these first; an empty entry is a failed read.
    std::deque<std::optional<platform::Rgb>> readQueue;

private:
    platform::Rgb pixelAt(int x, int y) const;
    std::vector<platform::Rgb> pixels_;
};

// The pointer and the keyboard of a desktop: moves and presses put the pointer at their point;
// the keyboard is with keyboardOwner (0: the window at the button, or nobody), and a hand-back
// gives it to the window named. What happens after the last press of a double-click is scripted
// with afterTheNextPress, each at its moment (seconds after that press, on clock).
class FakeInput : public platform::Input {
public:
    explicit FakeInput(Recorder& r) : r_(r) {}
    void moveTo(int x, int y) override;
    void pressLeftAt(int x, int y) override;
    void releaseLeftAt(int x, int y) override;
    // As the real backends make it: one request that the system takes or refuses whole
    // (recorded then as "refused double-click X,Y"), the move and both pairs with the gap
    // between them passing on the clock unrecorded, as the system waits it.
    void doubleClick(int x, int y) override;
    void pressEscape() override;
    bool buttonHeld() override;
    std::optional<platform::Point> pointerPosition() override;
    platform::PressReach whetherPressesReach(int x, int y) override;
    platform::WindowHandle keyboardOwnerApartFrom(int x, int y) override;
    // Answers keyboardBacks in turn, Given when none is left; the window has the keyboard then.
    platform::KeyboardBack giveKeyboardBack(platform::WindowHandle owner) override;
    // Passes the time on clock until the next scripted happening is due, or for `seconds`.
    void waitForKeyboardChange(double seconds) override;

    std::string failure;  // when set, every action throws it
    int heldLooks = 0;    // how many looks at the buttons from now on find one held
    int refusedActions = 0;  // how many actions from now on the system refuses (DesktopNotShown)
    // What whetherPressesReach answers at each look from now on, in turn; Reaches when none is left.
    std::deque<platform::PressReach> reach;
    std::deque<platform::KeyboardBack> keyboardBacks;
    bool pressTakesTheKeyboard = false;  // every press activates the window under it
    platform::WindowHandle keyboardOwner = 0;
    std::optional<platform::Point> pointer;  // none: on no screen (until the first move)
    bool held = false;  // a mouse button held down from now on
    struct Happening {
        double seconds;
        std::function<void(FakeInput&)> what;
    };
    // Scripts what happens after the next double-click's last press.
    void afterTheNextPress(std::deque<Happening> happenings) {
        afterThePress_ = std::move(happenings);
        lastPress_.reset();
    }
    FakeClock* clock = nullptr;
    // When each hand-back came, in seconds after the last press.
    std::vector<double> givenBackAt;

private:
    void act(const std::string& event);
    void happen();  // runs what is due
    double sinceThePress() const;
    Recorder& r_;
    std::deque<Happening> afterThePress_;
    std::optional<double> lastPress_;
};

struct Click {
    int x;
    int y;
    platform::MouseButton button;
    bool pressed;
};

// What the fakes record for a click and a double-click at (x, y).
Lines clickEvents(int x, int y);
Lines doubleClickEvents(int x, int y);

// Feeds each listen() the next script of clicks, once it has told that it listens; running
// out of clicks is an error.
class FakeListener : public platform::MouseListener {
public:
    explicit FakeListener(Recorder& r) : r_(r) {}
    void listen(const platform::ClickHandler& handler, const platform::ListeningHandler& listening) override;
    std::deque<std::vector<Click>> scripts;

private:
    Recorder& r_;
};

class FakeProcesses : public platform::Processes {
public:
    explicit FakeProcesses(Recorder& r) : r_(r) {}
    std::vector<platform::ProcessRecord> list(const platform::NameFilter& wanted) override;
    platform::ThisProcess thisProcess() override { return self; }
    void kill(std::int64_t pid, int exitCode) override;
    // This process and those in alsoRunning.
    bool isRunning(std::int64_t pid) override { return pid == self.pid || alsoRunning.count(pid) > 0; }
    // Records the start and the wait; the new instance comes back at once. With startError
    // set, the start fails with it instead.
    int startSelfAndWait(const std::string& startPath,
                         const std::vector<platform::EnvironmentVariable>& environment = {}) override;

    std::vector<platform::ProcessRecord> listed;
    platform::ThisProcess self{100, "Clerivo"};
    std::function<void()> onStartSelf;  // runs as the new instance starts, before anything is recorded
    std::map<std::int64_t, platform::KillError> killErrors;
    std::set<std::int64_t> alsoRunning;
    std::string startError;
    int exitStatus = 0;  // what the new instance ends with when it comes back

private:
    Recorder& r_;
};

class FakeRestart : public calibration::Restart {
public:
    explicit FakeRestart(Recorder& r) : r_(r) {}
    void restart_script() override;
    void restartAtTheLimit() override { restart_script(); }
    // What the shell's restart makes of these is its own tests' (monitor_test); a test that
    // wants them overrides them.
    void watchBegan() override {}
    void watchFailed(const std::string&, double = 0) override {}
    std::function<void()> onRestart;  // runs inside each restart; may throw

private:
    Recorder& r_;
};

class FakeAudio : public platform::Audio {
public:
    explicit FakeAudio(Recorder& r) : r_(r) {}
    void play(std::vector<std::uint8_t> wave) override;
    std::string failure;

private:
    Recorder& r_;
};

class FakeClock : public platform::Clock {
public:
    explicit FakeClock(Recorder& r) : r_(r) {}
    void sleep(double seconds) override;  // recorded, and passes at once
    double now() override { return time_; }
    void pass(double seconds) { time_ += seconds; }  // time that passes unrecorded
    std::chrono::year_month_day localDay() override { return day; }
    std::chrono::year_month_day day{std::chrono::year{2026}, std::chrono::December, std::chrono::day{18}};

private:
    Recorder& r_;
    double time_ = 0;
};

class FakeOutput : public platform::Output {
public:
    explicit FakeOutput(Recorder& r) : r_(r) {}
    void writeLine(const std::string& line) override { r_.add("out " + line); }

private:
    Recorder& r_;
};

// The host's real files and threads, which the tests use as they are.
platform::Files& hostFiles();
platform::Threads& hostThreads();

// Installs every fake as one set, a fresh data directory (LOCALAPPDATA) and unset
// calibration values.
class FakeServicesTest : public ::testing::Test {
protected:
    FakeServicesTest();
    ~FakeServicesTest() override;

    std::filesystem::path dataDir() const { return root_ / "Clerivo"; }
    void writeFinishedFile(const std::string& content) const;
    static std::string readFile(const std::filesystem::path& path);

    Recorder recorder;
    FakeWindow window{recorder};
    FakeScreen screen;
    FakeInput input{recorder};
    FakeListener listener{recorder};
    FakeProcesses processes{recorder};
    FakeRestart restart{recorder};
    FakeAudio audio{recorder};
    FakeClock clock{recorder};
    FakeOutput output{recorder};

private:
    std::filesystem::path root_;
};

// The calibration values of the watch tests: the marker at (10, 12) in (30, 144, 255), the
// default button at (40, 30) in (0, 200, 0).
void useWatchedPoints();

// Runs a call on a thread with a stack as large as the monitor thread's and waits for it.
void onMonitorSizedStack(const std::function<void()>& call);

}  // namespace fakes
