#include "fakes.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

#include "app/monitor.h"
#include "environment.h"
#include "calibration/store.h"
#include "watch/attention.h"
#include "watch/stale_setup.h"

#if defined(CLERIVO_PLATFORM_X11)
#include "platform/posix/system.h"
using HostFiles = platform::posix::PosixFiles;
using HostThreads = platform::posix::PosixThreads;
#elif defined(CLERIVO_PLATFORM_WIN32)
#include "platform/win32/system.h"
using HostFiles = platform::win32::Win32Files;
using HostThreads = platform::win32::Win32Threads;
#endif

namespace fakes {

platform::Files& hostFiles() {
    static HostFiles files;
    return files;
}

platform::Threads& hostThreads() {
    static HostThreads threads;
    return threads;
}

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::string> Recorder::only(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& event : events) {
        if (event.rfind(prefix, 0) == 0) found.push_back(event);
    }
    return found;
}

namespace {
std::string point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
}  // namespace

FakeScreen::FakeScreen() : pixels_(kWidth * kHeight) {}

void FakeScreen::set(int x, int y, platform::Rgb colour) { pixels_.at(y * kWidth + x) = colour; }

platform::Rgb FakeScreen::readPixel(int x, int y) {
    if (!readQueue.empty()) {
        auto colour = readQueue.front();
        readQueue.pop_front();
        if (!colour) throw std::runtime_error("XGetImage at (" + point(x, y) + "): BadMatch");
        return *colour;
    }
    return pixelAt(x, y);
}

bool FakeScreen::shows(int x, int y) { return area.holds(x, y); }

platform::Rgb FakeScreen::pixelAt(int x, int y) const {
    platform::requireOnScreen(x, y, area);
    return pixels_[y * kWidth + x];
}

platform::Capture FakeScreen::capture(const platform::ScreenArea& wanted) {
    ++captures;
    platform::Capture shot;
    shot.area = platform::overlap(wanted, area);
    for (int y = shot.area.top; y < shot.area.top + shot.area.height; ++y) {
        for (int x = shot.area.left; x < shot.area.left + shot.area.width; ++x) shot.pixels.push_back(pixelAt(x, y));
    }
    return shot;
}

bool FakeScreen::showsTheUsersDesktop() {
    if (hiddenDesktopLooks == 0) return true;
    --hiddenDesktopLooks;
    return false;
}

platform::Rgb FakeScreen::nextPixel(int x, int y) {
    ++nextPixels;
    if (frameClock) frameClock->pass(kFrameSeconds);
    if (beforeNextPixel) beforeNextPixel(*this, nextPixels);
    if (!readQueue.empty()) return readPixel(x, y);
    if (!nextPixelError.empty()) throw std::runtime_error(nextPixelError);
    if (refusedReads > 0) {
        --refusedReads;
        throw platform::DesktopNotShown("BitBlt at (" + point(x, y) + ") failed: Access is denied.");
    }
    return pixelAt(x, y);
}

void FakeInput::act(const std::string& event) {
    if (!failure.empty()) throw std::runtime_error(failure);
    if (refusedActions > 0) {
        --refusedActions;
        r_.add("refused " + event);
        throw platform::DesktopNotShown("SendInput(" + event + ") failed: Access is denied.");
    }
    r_.add(event);
}
void FakeInput::moveTo(int x, int y) {
    act("move " + point(x, y));
    pointer = platform::Point{x, y};
}
void FakeInput::pressLeftAt(int x, int y) {
    act("press " + point(x, y));
    pointer = platform::Point{x, y};
    if (pressTakesTheKeyboard) keyboardOwner = 0;
    if (clock) lastPress_ = clock->now();
}
void FakeInput::releaseLeftAt(int x, int y) {
    act("release " + point(x, y));
    pointer = platform::Point{x, y};
}

void FakeInput::doubleClick(int x, int y) {
    if (!failure.empty()) throw std::runtime_error(failure);
    const std::string at = point(x, y);
    if (refusedActions > 0) {
        --refusedActions;
        r_.add("refused double-click " + at);
        throw platform::DesktopNotShown("SendInput(double-click at " + platform::pointText(x, y) +
                                        ") failed: Access is denied.");
    }
    for (const char* event : {"move ", "press ", "release "}) r_.add(event + at);
    if (clock) clock->pass(platform::kDoubleClickGapSeconds);
    for (const char* event : {"press ", "release "}) r_.add(event + at);
    pointer = platform::Point{x, y};
    if (pressTakesTheKeyboard) keyboardOwner = 0;
    if (clock) lastPress_ = clock->now();
}

double FakeInput::sinceThePress() const { return clock && lastPress_ ? clock->now() - *lastPress_ : -1; }

void FakeInput::happen() {
    while (lastPress_ && !afterThePress_.empty() && afterThePress_.front().seconds <= sinceThePress() + 1e-9) {
        auto what = afterThePress_.front().what;
        afterThePress_.pop_front();
        what(*this);
    }
}

std::optional<platform::Point> FakeInput::pointerPosition() {
    happen();
    return pointer;
}

platform::WindowHandle FakeInput::keyboardOwnerApartFrom(int, int) {
    happen();
    return keyboardOwner;
}

platform::KeyboardBack FakeInput::giveKeyboardBack(platform::WindowHandle owner) {
    r_.add("keyboard back to " + std::to_string(owner));
    givenBackAt.push_back(sinceThePress());
    platform::KeyboardBack answer = platform::KeyboardBack::Given;
    if (!keyboardBacks.empty()) {
        answer = keyboardBacks.front();
        keyboardBacks.pop_front();
    }
    if (answer == platform::KeyboardBack::Given) keyboardOwner = owner;
    return answer;
}

void FakeInput::waitForKeyboardChange(double seconds) {
    double wait = seconds;
    if (lastPress_ && !afterThePress_.empty()) wait = std::clamp(afterThePress_.front().seconds - sinceThePress(), 0.0, seconds);
    clock->pass(wait);
    happen();
}
platform::PressReach FakeInput::whetherPressesReach(int, int) {
    if (reach.empty()) return {};
    platform::PressReach answer = reach.front();
    reach.pop_front();
    return answer;
}
bool FakeInput::buttonHeld() {
    happen();
    if (held) return true;
    if (heldLooks == 0) return false;
    --heldLooks;
    return true;
}

Lines clickEvents(int x, int y) { return {"move " + point(x, y), "press " + point(x, y), "release " + point(x, y)}; }
Lines doubleClickEvents(int x, int y) {
    const std::string at = point(x, y);
    return {"move " + at, "press " + at, "release " + at, "press " + at, "release " + at};
}
void FakeInput::pressEscape() { act("escape"); }

void FakeListener::listen(const platform::ClickHandler& handler, const platform::ListeningHandler& listening) {
    r_.add("listen");
    if (scripts.empty()) throw std::runtime_error("no clicks scripted");
    listening();
    auto clicks = scripts.front();
    scripts.pop_front();
    for (const auto& click : clicks) {
        if (handler(click.x, click.y, click.button, click.pressed) == platform::Listening::Stop) {
            r_.add("stopped");
            return;
        }
    }
    throw std::runtime_error("the scripted clicks ran out");
}

std::vector<platform::ProcessRecord> FakeProcesses::list(const platform::NameFilter& wanted) {
    std::vector<platform::ProcessRecord> kept;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(kept),
                 [&](const auto& process) { return !wanted || wanted(process.name); });
    return kept;
}

void FakeProcesses::kill(std::int64_t pid, int exitCode) {
    r_.add("kill " + std::to_string(pid) + " " + std::to_string(exitCode));
    if (auto error = killErrors.find(pid); error != killErrors.end()) throw error->second;
}

int FakeProcesses::startSelfAndWait(const std::string& startPath,
                                   const std::vector<platform::EnvironmentVariable>& environment) {
    if (onStartSelf) onStartSelf();
    std::string started = "start self " + startPath;
    for (const auto& variable : environment) started += " with " + variable.name + "=" + variable.value;
    r_.add(started);
    if (!startError.empty()) throw std::runtime_error(startError);
    r_.add("wait for the new instance");
    return exitStatus;
}

void FakeRestart::restart_script() {
    r_.add("restart");
    if (onRestart) onRestart();
}

void FakeAudio::play(std::vector<std::uint8_t> wave) {
    if (!failure.empty()) throw std::runtime_error(failure);
    r_.add("play " + std::to_string(wave.size()));
}

void FakeClock::sleep(double seconds) {
    std::ostringstream text;
    text << "sleep " << seconds;
    r_.add(text.str());
    time_ += seconds;
}

FakeServicesTest::FakeServicesTest() {
    platform::install({.screen = &screen,
                       .input = &input,
                       .mouseListener = &listener,
                       .processes = &processes,
                       .audio = &audio,
                       .clock = &clock,
                       .output = &output,
                       .files = &hostFiles(),
                       .threads = &hostThreads(),
                       .executableFileName = "Clerivo"});
    calibration::installShell({.window = &window, .restart = &restart});
    root_ = std::filesystem::temp_directory_path() /
            ("store-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    setEnv("LOCALAPPDATA", root_);
    for (auto* value : {&calibration::targetX3, &calibration::targetY3, &calibration::collectColor5, &calibration::collectColor6,
                        &calibration::targetX4, &calibration::targetY4, &calibration::collectColor7,
                        &calibration::collectColor8}) {
        value->reset();
    }
    screen.frameClock = &clock;
    input.clock = &clock;
    // No trouble left over from another test: a start by a person hands on none.
    watch::takeHandedOnTroubles({});
    watch::forgetSurroundings();
    recorder.events.clear();
}

FakeServicesTest::~FakeServicesTest() {
    std::filesystem::remove_all(root_);
    platform::install({});
    calibration::installShell({});
}

void FakeServicesTest::writeFinishedFile(const std::string& content) const {
    std::filesystem::create_directories(dataDir());
    std::ofstream(dataDir() / "ClerivoCoordinates.tmp", std::ios::binary) << content;
}

std::string FakeServicesTest::readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void useWatchedPoints() {
    calibration::targetX3 = "10";
    calibration::targetY3 = "12";
    calibration::collectColor6 = "(30, 144, 255)";
    calibration::targetX4 = "40";
    calibration::targetY4 = "30";
    calibration::collectColor8 = "(0, 200, 0)";
}

void onMonitorSizedStack(const std::function<void()>& call) {
    std::promise<void> done;
    hostThreads().startDetached(app::kMonitorStackBytes, [&] {
        try {
            call();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

}  // namespace fakes
