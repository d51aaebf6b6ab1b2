#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "app/self_restart.h"
#include "calibration/shell.h"
#include "calibration/store.h"
#include "fakes.h"
#include "watch/nesting.h"
#include "watch/statistics.h"
#include "watch/watch_cycle.h"

namespace {

// The watch as the coordinate check starts it, on the values as they stand.
void watchTheStoredValues() { watch::checkColor(calibration::storedValues()); }

using fakes::Lines;
using fakes::concat;
constexpr platform::Rgb kMarker{30, 144, 255};
constexpr platform::Rgb kButton{0, 200, 0};
constexpr platform::Rgb kElse{17, 17, 27};

class WatchCycleTest : public fakes::FakeServicesTest {
protected:
    void SetUp() override {
        fakes::useWatchedPoints();
    }
    void TearDown() override { watch::setNestingLimit(watch::kNestingLimit); }

    // Shows the marker and the button as the given function says for each read; from
    // read number stopAt on, reads fail, which ends the cycle.
    void script(std::function<std::pair<bool, bool>(int)> shown, int stopAt) {
        screen.beforeNextPixel = [shown, stopAt](fakes::FakeScreen& s, int n) {
            auto [marker, button] = shown(n);
            s.set(10, 12, marker ? kMarker : kElse);
            s.set(40, 30, button ? kButton : kElse);
            if (n >= stopAt) s.nextPixelError = "read failed";
        };
    }

    // Forgets what the last run saw, for the next one.
    void startAfresh() {
        recorder.events.clear();
        screen.nextPixelError.clear();
        screen.nextPixels = 0;
    }

    // Runs the cycle until it ends and gives the events before the first restart, less the
    // lines that say why it ended (the failure with which the script ends the run).
    Lines runUntilRestart() {
        fakes::onMonitorSizedStack([] {
            try {
                watchTheStoredValues();
            } catch (const std::exception&) {
            }
        });
        auto restart = std::find(recorder.events.begin(), recorder.events.end(), "restart");
        Lines events;
        for (auto it = recorder.events.begin(); it != restart; ++it) {
            if (*it != "log[error] " + screen.nextPixelError && *it != "out " + screen.nextPixelError) events.push_back(*it);
        }
        return events;
    }
};

const Lines kMarkerMiss1{"out checking color", "out real else Browser", "log[warning] Dialer Not Visible",
                         "status MONITORING #89dceb"};
const Lines kMarkerMiss2{"out checking color too", "out real else Browser", "log[warning] Dialer Not Visible",
                         "status MONITORING #89dceb"};

TEST_F(WatchCycleTest, EveryLevelStillRestartsInTurnAndEachRestartAfterOneThatCameBackWaitsLonger) {
    // The self-restart itself, whose new instances all come back at once.
    app::SelfRestart selfRestart("Clerivo");
    calibration::installShell({.window = &window, .restart = &selfRestart});
    script([](int) { return std::pair{false, true}; }, 3);
    runUntilRestart();
    auto firstEnd = std::find(recorder.events.begin(), recorder.events.end(), "log[warning] Restarting viewer");
    // The marker has gone unmatched since the first read, and the restart hands on for how long.
    const auto start = [](const char* unmatched) {
        return Lines{std::string("start self Clerivo with CLERIVO_HANDOVER=window=minimised failed=0 troubles=0/0 unmatched=") +
                         unmatched + "/-1 searched=-1/-1",
                     "wait for the new instance"};
    };
    auto waited = [](const char* seconds) {
        return Lines{std::string("log[warning] Restart came back (it ended with exit status 0); waiting ") + seconds +
                         " s before the next",
                     std::string("sleep ") + seconds};
    };
    EXPECT_EQ(Lines(firstEnd, recorder.events.end()),
              concat({{"log[warning] Restarting viewer"}, start("0"), {"log[warning] Restarting viewer"}, waited("1"),
                      start("1"), {"log[warning] Restarting viewer"}, waited("2"), start("3")}));
}

TEST_F(WatchCycleTest, MarkerNeverMatchingAlternatesTheMarkerStepsWithoutPause) {
    script([](int) { return std::pair{false, true}; }, 5);
    EXPECT_EQ(runUntilRestart(), concat({kMarkerMiss1, kMarkerMiss2, kMarkerMiss1, kMarkerMiss2,
                                         {"out checking color", "log[warning] Restarting viewer"}}));
    EXPECT_EQ(screen.nextPixels, 5);
}

TEST_F(WatchCycleTest, ButtonNotShowingPausesAndReturnsToTheSameMarkerStep) {
    script([](int) { return std::pair{true, false}; }, 5);
    const Lines pass{"log[success] Dialer Visible", "log[info] Default Button Not Visible", "sleep 0.3"};
    EXPECT_EQ(runUntilRestart(), concat({{"out checking color"}, pass, {"out checking color"}, pass,
                                         {"out checking color", "log[warning] Restarting viewer"}}));
}

TEST_F(WatchCycleTest, ClickSequenceFromCheckColorLogsAfterParkingThePointer) {
    script([](int) { return std::pair{true, true}; }, 4);
    EXPECT_EQ(runUntilRestart(),
              concat({{"out checking color", "log[success] Dialer Visible", "minimise", "sleep 0.2", "move 40,30",
                       "sleep 0.2"},
                      fakes::doubleClickEvents(40, 30),
                      {"sleep 0.2", "move 1,1", "sleep 0.2", "log[success] Default Button Selected",
                       "out checking color", "log[warning] Restarting viewer"}}));
}

TEST_F(WatchCycleTest, ClickSequenceFromCheckColor2LogsBeforeThePointerMoves) {
    script([](int n) { return std::pair{n > 1, true}; }, 5);
    EXPECT_EQ(runUntilRestart(),
              concat({kMarkerMiss1,
                      {"out checking color too", "log[success] Dialer Visible", "minimise", "sleep 0.2",
                       "log[success] Default Button Selected", "move 40,30", "sleep 0.2"},
                      fakes::doubleClickEvents(40, 30),
                      {"sleep 0.2", "move 1,1", "sleep 0.2", "out checking color too", "log[warning] Restarting viewer"}}));
}

// The look right before the double-click: the default button read again at every frame for
// half a second while it shows neither of its colours, and no press while the user holds a
// mouse button.
TEST_F(WatchCycleTest, TheButtonIsPressedOnlyWhileItShowsAndNoButtonOfTheUserIsHeld) {
    calibration::collectColor7 = "(0, 150, 0)";
    constexpr platform::Rgb kHover{0, 150, 0};
    constexpr platform::Rgb kFading{0, 170, 0};
    const Lines pressed = concat({fakes::doubleClickEvents(40, 30),
                                  {"sleep 0.2", "move 1,1", "sleep 0.2", "log[success] Default Button Selected"}});
    const Lines gone{"log[warning] The default button was gone before the click", "sleep 0.2", "move 1,1",
                     "sleep 0.2"};
    const Lines held{"log[warning] A mouse button was held down: the default button was not clicked", "sleep 0.2",
                     "move 1,1", "sleep 0.2"};
    const Lines waits(60, "sleep 0.05");
    std::vector<platform::Rgb> fading(18, kFading);  // 300 ms of 60 Hz frames between the two colours
    fading.push_back(kHover);
    struct Case {
        const char* what;
        int heldLooks;
        // What the button shows at the looks after the button test (the last one from then on).
        std::vector<platform::Rgb> looks;
        Lines afterTheMove;
        int lookCaptures;  // how many reads the look took
    };
    const Case cases[] = {
        {"still away", 0, {kButton}, pressed, 1},
        {"under the pointer", 0, {kHover}, pressed, 1},
        {"fading into its hover colour over 300 ms", 0, fading, pressed, 19},
        {"picked by the agent first", 0, {kElse}, gone, 30},
        {"held for a while", 3, {kButton}, concat({{"sleep 0.05", "sleep 0.05", "sleep 0.05"}, pressed}), 1},
        {"held past 3 s", 1000, {kButton}, concat({waits, held}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.events.clear();
        input.heldLooks = c.heldLooks;
        int lookCaptures = 0;
        screen.nextPixelError.clear();
        screen.nextPixels = 0;
        screen.beforeNextPixel = [&](fakes::FakeScreen& s, int n) {
            s.set(10, 12, kMarker);
            s.set(40, 30, kButton);
            // The marker test that follows the click sequence ends the run.
            if (recorder.only("out checking color").size() == 2) s.nextPixelError = "end";
            if (n <= 2 || !s.nextPixelError.empty()) return;
            ++lookCaptures;
            s.set(40, 30, c.looks[std::min(static_cast<std::size_t>(n - 3), c.looks.size() - 1)]);
        };
        const Lines events = runUntilRestart();
        EXPECT_EQ(events, concat({{"out checking color", "log[success] Dialer Visible", "minimise", "sleep 0.2",
                                   "move 40,30", "sleep 0.2"},
                                  c.afterTheMove,
                                  {"out checking color", "log[warning] Restarting viewer"}}));
        // Half a second of 60 Hz frames, give or take the last one.
        EXPECT_NEAR(lookCaptures, c.lookCaptures, c.afterTheMove == gone ? 1 : 0);
        input.heldLooks = 0;
    }
}

// A point the screen does not hold (a monitor unplugged, the resolution lowered) and a desktop
// that is not the user's (locked, a remote session cut off) make the watch wait, saying so
// once, with no restart and no click; it goes on where it stood once they are back.
TEST_F(WatchCycleTest, AScreenThatCannotShowThePointMakesTheWatchWaitWithoutARestart) {
    script([this](int n) {
        if (n == 2) screen.area.width = 32;  // the button's point (40, 30) goes off the screen
        if (n == 5) screen.area.width = fakes::FakeScreen::kWidth;
        return std::pair{true, false};
    }, 7);
    EXPECT_EQ(runUntilRestart(),
              concat({{"out checking color", "log[success] Dialer Visible",
                       "log[warning] The default button: point (40, 30) is outside the 32x48 screen; waiting until the "
                       "screen holds it",
                       "sleep 1", "sleep 1", "sleep 1",
                       "log[info] The default button: the screen holds (40, 30) again; watching resumes",
                       "log[info] Default Button Not Visible", "sleep 0.3", "out checking color",
                       "log[success] Dialer Visible", "log[warning] Restarting viewer"}}));

    startAfresh();
    screen.hiddenDesktopLooks = 3;
    script([](int) { return std::pair{true, false}; }, 3);
    EXPECT_EQ(runUntilRestart(),
              concat({{"out checking color", "log[warning] The desktop is locked or not shown: waiting until it is back",
                       "sleep 1", "sleep 1", "log[info] The desktop is back: watching resumes",
                       "log[success] Dialer Visible", "log[info] Default Button Not Visible", "sleep 0.3",
                       "out checking color", "log[warning] Restarting viewer"}}));
}

// The pointer resting on a spot changes its look: the button and the marker each match in
// their away colour or in their hover colour, and in nothing else.
TEST_F(WatchCycleTest, TheMarkerAndTheButtonMatchInTheirHoverColoursToo) {
    calibration::collectColor5 = "(30, 100, 200)";
    calibration::collectColor7 = "(0, 150, 0)";
    constexpr platform::Rgb kMarkerHover{30, 100, 200};
    constexpr platform::Rgb kButtonHover{0, 150, 0};
    const Lines clicked = concat({{"out checking color", "log[success] Dialer Visible", "minimise", "sleep 0.2",
                                   "move 40,30", "sleep 0.2"},
                                  fakes::doubleClickEvents(40, 30),
                                  {"sleep 0.2", "move 1,1", "sleep 0.2", "log[success] Default Button Selected"}});
    const Lines notVisible{"out checking color", "log[success] Dialer Visible", "log[info] Default Button Not Visible",
                           "sleep 0.3"};
    struct Case {
        const char* what;
        platform::Rgb marker, button;
        Lines firstPass;
    };
    const Case cases[] = {
        {"both away", kMarker, kButton, clicked},
        {"the button under the pointer", kMarker, kButtonHover, clicked},
        {"the marker under the pointer", kMarkerHover, kButton, clicked},
        {"the button one unit off its hover colour", kMarker, {0, 151, 0}, notVisible},
        {"the marker one unit off its hover colour", {30, 100, 201}, kButton, kMarkerMiss1},
        {"the button in the marker's hover colour", kMarker, {30, 100, 200}, notVisible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.events.clear();
        screen.nextPixelError.clear();
        screen.beforeNextPixel = [&](fakes::FakeScreen& s, int) {
            s.set(10, 12, c.marker);
            s.set(40, 30, c.button);
            // The second marker test ends the run.
            if (recorder.only("out checking color").size() == 2) s.nextPixelError = "end";
        };
        const Lines events = runUntilRestart();
        EXPECT_EQ(Lines(events.begin(), events.begin() + std::min(events.size(), c.firstPass.size())), c.firstPass);
    }
}

// The double-click activates the dialer's window: for a second from the press on, each time
// the dialer takes the keyboard it goes back at once to the window that had it before the
// click; never from another window, never after the second, and not once the agent has acted
// with the mouse. Nothing is followed when the dialer itself had it.
TEST_F(WatchCycleTest, TheKeyboardIsFollowedForASecondAfterTheDoubleClickUntilTheAgentActs) {
    using Input = fakes::FakeInput;
    const auto dialerTakes = [](Input& i) { i.keyboardOwner = 0; };
    struct Case {
        const char* what;
        platform::WindowHandle before;  // who had the keyboard before the click
        std::deque<Input::Happening> happenings;
        std::vector<double> takenAt;  // when the dialer took it, for each hand-back expected
    };
    const Case cases[] = {
        {"the dialer itself had it", 0, {{0.05, dialerTakes}}, {}},
        // During the pause after the click, the one after the park, the watch's next reads and
        // its pause after them; not after the second.
        {"taken, given back, taken again", 77,
         {{0.0, dialerTakes}, {0.3, dialerTakes}, {0.55, dialerTakes}, {0.9, dialerTakes}, {1.2, dialerTakes}},
         {0.0, 0.3, 0.55, 0.9}},
        {"the agent takes it to another window", 77, {{0.1, [](Input& i) { i.keyboardOwner = 55; }}}, {}},
        // A window manager that holds the pointer at the press until it has looked at it.
        {"the watch's own presses and moves still on their way", 77,
         {{0.0, [](Input& i) { i.held = true, i.pointer = platform::Point{20, 20}; }},
          {0.05, [](Input& i) { i.held = false, i.pointer = platform::Point{40, 30}; }}, {0.1, dialerTakes}},
         {0.1}},
        {"the agent presses a mouse button", 77,
         {{0.1, dialerTakes}, {0.15, [](Input& i) { i.held = true; }}, {0.3, dialerTakes}}, {0.1}},
        {"the agent moves the pointer", 77,
         {{0.1, dialerTakes}, {0.5, [](Input& i) { i.pointer = platform::Point{5, 5}; }}, {0.6, dialerTakes}},
         {0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.events.clear();
        screen.nextPixelError.clear();
        input.keyboardOwner = c.before;
        input.afterTheNextPress(c.happenings);
        input.givenBackAt.clear();
        input.held = false;
        // The panel goes with the click; the run ends two seconds later.
        screen.beforeNextPixel = [this, clickedAt = std::optional<double>()](fakes::FakeScreen& s, int) mutable {
            if (!clickedAt && !recorder.only("press").empty()) clickedAt = clock.now();
            s.set(10, 12, kMarker);
            s.set(40, 30, clickedAt ? kElse : kButton);
            if (clickedAt && clock.now() - *clickedAt > 2) s.nextPixelError = "end";
        };
        runUntilRestart();
        ASSERT_EQ(input.givenBackAt.size(), c.takenAt.size());
        for (std::size_t i = 0; i < c.takenAt.size(); ++i) {
            // At once: in a pause at the moment it was taken, between reads at the next frame.
            EXPECT_GE(input.givenBackAt[i], c.takenAt[i] - 1e-9);
            EXPECT_LE(input.givenBackAt[i], c.takenAt[i] + fakes::FakeScreen::kFrameSeconds + 1e-9);
        }
        EXPECT_EQ(recorder.only("keyboard back to"), Lines(c.takenAt.size(), "keyboard back to 77"));
        // The click sequence keeps its steps.
        const Lines pointer = recorder.only("move");
        EXPECT_EQ(pointer, (Lines{"move 40,30", "move 40,30", "move 1,1"}));
    }
}

// After the double-click the pointer goes back where the agent had it, unless that was the
// button's point itself or a point no monitor shows now; then it is parked at (1, 1).
TEST_F(WatchCycleTest, ThePointerGoesBackWhereTheAgentHadItAfterTheDoubleClick) {
    struct Case {
        const char* what;
        std::optional<platform::Point> agents;
        const char* park;
    };
    const Case cases[] = {
        {"elsewhere", platform::Point{20, 25}, "move 20,25"},
        {"on the button", platform::Point{40, 30}, "move 1,1"},
        {"off the screen", platform::Point{70, 25}, "move 1,1"},
        {"on no screen at all", std::nullopt, "move 1,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        input.pointer = c.agents;
        script([](int) { return std::pair{true, true}; }, 4);
        EXPECT_EQ(runUntilRestart(),
                  concat({{"out checking color", "log[success] Dialer Visible", "minimise", "sleep 0.2",
                           "move 40,30", "sleep 0.2"},
                          fakes::doubleClickEvents(40, 30),
                          {"sleep 0.2", c.park, "sleep 0.2", "log[success] Default Button Selected",
                           "out checking color", "log[warning] Restarting viewer"}}));
    }
}

// A read or a press that the system refuses while the desktop is said to be shown (a remote
// session cut off or minimised, which the system reports late) is the same as a desktop not
// shown: the watch waits, saying so once, with no restart and no click counted, and goes on.
TEST_F(WatchCycleTest, ARefusedReadOrPressWhileTheDesktopIsShownWaitsWithoutARestart) {
    script([this](int n) {
        if (n == 2) screen.refusedReads = 3;  // the button's test and the next two looks
        return std::pair{true, false};
    }, 6);
    EXPECT_EQ(runUntilRestart(),
              concat({{"out checking color", "log[success] Dialer Visible",
                       "log[warning] The desktop is locked or not shown: waiting until it is back", "sleep 1",
                       "sleep 1", "sleep 1", "log[info] The desktop is back: watching resumes",
                       "log[info] Default Button Not Visible", "sleep 0.3", "out checking color",
                       "log[warning] Restarting viewer"}}));
    EXPECT_EQ(screen.nextPixels, 6);  // the last one ends the run

    // The double-click refused: no press made or counted, the pointer still parked, the next
    // read says that the desktop is back.
    startAfresh();
    script([this](int n) {
        if (n == 3) input.refusedActions = 1;  // from the look right before the double-click on
        return std::pair{true, true};
    }, 5);
    EXPECT_EQ(runUntilRestart(),
              concat({{"out checking color", "log[success] Dialer Visible", "minimise", "sleep 0.2", "move 40,30",
                       "sleep 0.2", "refused double-click 40,30",
                       "log[warning] The desktop is locked or not shown: waiting until it is back", "sleep 0.2",
                       "move 1,1", "sleep 0.2", "out checking color", "log[info] The desktop is back: watching resumes",
                       "log[success] Dialer Visible", "log[warning] Restarting viewer"}}));
}

// Refusals that last while the desktop is shown (another program blocking input, a driver at
// fault) are a failure of the watch after 10 s: its reason in the console and on standard
// output, told to the restart with how long it lasted. A desktop locked in between waits
// quietly, however long, and counts the refusals afresh when it is back.
TEST_F(WatchCycleTest, RefusalsThatLastWhileTheDesktopIsShownFailTheWatchButALockedDesktopWaitsQuietly) {
    std::vector<std::pair<std::string, double>> told;
    struct TellingRestart : fakes::FakeRestart {
        using FakeRestart::FakeRestart;
        std::vector<std::pair<std::string, double>>* told = nullptr;
        void watchFailed(const std::string& reason, double lasted) override { told->emplace_back(reason, lasted); }
    } telling{recorder};
    telling.told = &told;
    calibration::installShell({.window = &window, .restart = &telling});
    const Lines away{"log[warning] The desktop is locked or not shown: waiting until it is back"};
    const auto seconds = [](int count) { return Lines(static_cast<std::size_t>(count), "sleep 1"); };

    // Locked for about 20 s after 5 s of refusals, refused 5 s more once back, then read.
    script([this](int n) {
        if (n == 1) screen.refusedReads = 1000;
        if (n == 6) screen.hiddenDesktopLooks = 21;
        if (n == 12) screen.refusedReads = 0;
        return std::pair{false, false};
    }, 13);
    EXPECT_EQ(runUntilRestart(),
              concat({{"out checking color"}, away, seconds(30),
                      {"log[info] The desktop is back: watching resumes", "out real else Browser",
                       "log[warning] Dialer Not Visible", "status MONITORING #89dceb", "out checking color too",
                       "log[warning] Restarting viewer"}}));
    EXPECT_EQ(told, (std::vector<std::pair<std::string, double>>{{"read failed", 0}}));

    // Shown all along: the eleventh refused look, 10 s and a few frames after the first, fails.
    recorder.events.clear();
    told.clear();
    screen.nextPixelError.clear();
    screen.nextPixels = 0;
    script([this](int n) {
        if (n == 1) screen.refusedReads = 1000;
        return std::pair{false, false};
    }, 1000);
    const std::string reason =
        "Clerivo cannot read the screen although the desktop is shown (refused for more than 10 s): "
        "BitBlt at (10,12) failed: Access is denied.";
    EXPECT_EQ(runUntilRestart(), concat({{"out checking color"}, away, seconds(10),
                                         {"log[error] " + reason, "out " + reason, "log[warning] Restarting viewer"}}));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, reason);
    EXPECT_NEAR(told[0].second, 10 + 10.0 / 60, 1e-9);
    screen.refusedReads = 0;

    // Presses refused while the reads work: the same after 10 s of refused presses.
    recorder.events.clear();
    told.clear();
    screen.nextPixels = 0;
    input.refusedActions = 1000;
    script([](int) { return std::pair{true, true}; }, 1000);
    runUntilRestart();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first.rfind("Clerivo cannot click although the desktop is shown (refused for more than 10 s): "
                                  "SendInput(move ",
                                  0),
              0u)
        << told[0].first;
    EXPECT_GT(told[0].second, 10);
    EXPECT_LT(told[0].second, 11.5);
    EXPECT_EQ(recorder.only("log[error]").size(), 1u);
    input.refusedActions = 0;
}

// Each give-back is looked at. Refused while the dialer's window still has the keyboard, the
// agent's next keys go to the dialer: the console says so once, and again only after a give-back
// has worked in between; the follow ends there, since asking again only flashes the agent's
// taskbar button. A window gone or minimised ends the follow without a word.
TEST_F(WatchCycleTest, AGiveBackThatTheSystemRefusesIsSaidOnceWhileTheDialerKeepsTheKeyboard) {
    using platform::KeyboardBack;
    const std::string stayed =
        "log[warning] The keyboard stayed with the dialer after the double-click: Windows did not let "
        "Clerivo give it back to the window you were typing in";
    // The agent types in window 77 at every read; each press of the double-click activates the dialer.
    input.pressTakesTheKeyboard = true;
    const auto panels = [this](int passes) {
        screen.beforeNextPixel = [this, passes](fakes::FakeScreen& s, int n) {
            input.keyboardOwner = 77;
            s.set(10, 12, kMarker);
            s.set(40, 30, kButton);
            if (n > 3 * passes) s.nextPixelError = "read failed";  // three reads a pass
        };
    };
    struct Case {
        const char* what;
        std::deque<KeyboardBack> backs;  // the system's answer to each give-back, in turn
        std::size_t givenBack;
        std::size_t said;
    };
    const Case cases[] = {
        {"refused, and the dialer keeps it", {KeyboardBack::Refused}, 1, 1},
        {"granted", {KeyboardBack::Given}, 1, 0},
        {"the agent minimised the window", {KeyboardBack::LeftAlone}, 1, 0},
        // Four passes: refused (said), refused (not said), granted, refused (said again).
        {"said again only after a give-back worked",
         {KeyboardBack::Refused, KeyboardBack::Refused, KeyboardBack::Given, KeyboardBack::Refused}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        input.keyboardBacks = c.backs;
        panels(static_cast<int>(c.backs.size()));
        runUntilRestart();
        EXPECT_EQ(recorder.only("keyboard back to"), Lines(c.givenBack, "keyboard back to 77"));
        EXPECT_EQ(recorder.only(stayed), Lines(c.said, stayed));
        EXPECT_EQ(recorder.only("log[success] Default Button Selected").size(), c.backs.size());
    }
    input.keyboardBacks.clear();
    input.pressTakesTheKeyboard = false;
    input.keyboardOwner = 0;
}

// Where the system shows neither that the dialer is shielded from Clerivo's presses nor that it
// is not, Clerivo clicks all the same, counts the clicks and says once that it cannot tell; only a
// finding stops the click.
TEST_F(WatchCycleTest, ADialerOfWhichItCannotBeToldIsClickedAndTheConsoleSaysSoOnce) {
    const platform::PressReach unknown{platform::PressReach::Verdict::CannotTell,
                                       "chrome.exe (PID 7): its integrity level cannot be read"};
    input.reach = {unknown, unknown, {}, unknown};
    script([](int) { return std::pair{true, true}; }, 13);
    const Lines matched{"out checking color", "log[success] Dialer Visible"};
    const Lines said{"log[warning] Clerivo cannot tell whether Windows delivers its clicks to the dialer's window "
                     "(chrome.exe (PID 7): its integrity level cannot be read): it clicks all the same, and the count "
                     "of clicks may include some that did not arrive"};
    const Lines clicked = concat({{"minimise", "sleep 0.2", "move 40,30", "sleep 0.2"}, fakes::doubleClickEvents(40, 30),
                                  {"sleep 0.2", "move 1,1", "sleep 0.2", "log[success] Default Button Selected"}});
    const std::int64_t alertsBefore = watch::todaysStatistics().alerts;
    EXPECT_EQ(runUntilRestart(), concat({matched, said, clicked, matched, clicked, matched, clicked, matched, said,
                                         clicked, {"out checking color", "log[warning] Restarting viewer"}}));
    EXPECT_EQ(watch::todaysStatistics().alerts - alertsBefore, 4);
}

// A dialer that runs with higher rights takes no presses from Clerivo: none is made or counted,
// and the console says why once, again when the reason changes or presses reached it between.
TEST_F(WatchCycleTest, ADialerThatTakesNoPressesIsNotClickedAndTheConsoleSaysWhyOnce) {
    const auto blocked = [](const char* why) { return platform::PressReach{platform::PressReach::Verdict::Blocked, why}; };
    input.reach = {blocked("chrome.exe (PID 7) runs higher"), blocked("chrome.exe (PID 7) runs higher"),
                   blocked("chrome.exe (PID 9) runs higher"), {}, blocked("chrome.exe (PID 9) runs higher")};
    // Five passes: two reads each while the dialer takes no presses, one more for the look
    // before the double-click; the sixth marker test ends the run.
    script([](int) { return std::pair{true, true}; }, 12);
    const Lines matched{"out checking color", "log[success] Dialer Visible"};
    // Neither the window nor the agent's pointer is touched while no press can reach the dialer.
    const Lines skipped{"sleep 0.3"};
    auto said = [](const std::string& why) {
        return Lines{"log[warning] The dialer runs as administrator and Clerivo cannot click it (" + why +
                     "): start the browser the usual way, not \"Run as administrator\""};
    };
    const Lines clicked = concat({{"minimise", "sleep 0.2", "move 40,30", "sleep 0.2"}, fakes::doubleClickEvents(40, 30),
                                  {"sleep 0.2", "move 1,1", "sleep 0.2", "log[success] Default Button Selected"}});
    EXPECT_EQ(runUntilRestart(),
              concat({matched, said("chrome.exe (PID 7) runs higher"), skipped,  //
                      matched, skipped,                                          // the same reason again
                      matched, said("chrome.exe (PID 9) runs higher"), skipped,  // another one
                      matched, clicked,                                          //
                      matched, said("chrome.exe (PID 9) runs higher"), skipped,  // after presses reached it
                      {"out checking color", "log[warning] Restarting viewer"}}));
}

TEST_F(WatchCycleTest, OnlyTheExactColourMatches) {
    screen.beforeNextPixel = [](fakes::FakeScreen& s, int n) {
        s.set(10, 12, {30, 144, 254});
        s.set(11, 12, kMarker);  // the right colour one pixel away changes nothing
        if (n >= 2) s.nextPixelError = "read failed";
    };
    EXPECT_EQ(runUntilRestart(), concat({kMarkerMiss1, {"out checking color too", "log[warning] Restarting viewer"}}));
    screen.beforeNextPixel = nullptr;
    screen.nextPixelError.clear();
    screen.set(10, 12, kMarker);
    watch::CycleState cycle;
    EXPECT_TRUE(watch::detect_color_at_pixel2(cycle, 10, 12, calibration::storedValues().markerAway.rgb));
    calibration::collectColor6 = "(30,144,255)";  // stored without the blanks
    EXPECT_FALSE(watch::detect_color_at_pixel2(cycle, 10, 12, calibration::storedValues().markerAway.rgb));
}

// The agent hears why watching stopped: once, in the console and on standard output, before
// "Restarting viewer", and through the restart in the start-error log.
TEST_F(WatchCycleTest, AFailedStepSaysWhyOnceBeforeTheRestarts) {
    std::vector<std::string> told;
    struct TellingRestart : fakes::FakeRestart {
        using FakeRestart::FakeRestart;
        std::vector<std::string>* told = nullptr;
        void watchFailed(const std::string& reason, double) override { told->push_back(reason); }
    } telling{recorder};
    telling.told = &told;
    calibration::installShell({.window = &window, .restart = &telling});
    script([](int) { return std::pair{false, false}; }, 3);
    screen.beforeNextPixel = [inner = screen.beforeNextPixel](fakes::FakeScreen& s, int n) {
        inner(s, n);
        if (!s.nextPixelError.empty()) s.nextPixelError = "unsupported screen format: 8 bits per pixel";
    };
    EXPECT_THROW(fakes::onMonitorSizedStack(watchTheStoredValues), std::runtime_error);
    const auto reason = std::find(recorder.events.begin(), recorder.events.end(),
                                  "log[error] unsupported screen format: 8 bits per pixel");
    ASSERT_NE(reason, recorder.events.end());
    EXPECT_EQ(Lines(reason, reason + 4),
              (Lines{"log[error] unsupported screen format: 8 bits per pixel",
                     "out unsupported screen format: 8 bits per pixel", "log[warning] Restarting viewer", "restart"}));
    // Three marker steps were open; the reason is said once all the same.
    EXPECT_EQ(recorder.only("log[error]").size(), 1u);
    EXPECT_EQ(recorder.only("restart").size(), 3u);
    EXPECT_EQ(told, std::vector<std::string>{"unsupported screen format: 8 bits per pixel"});
}

TEST_F(WatchCycleTest, AnErrorRestartsOncePerOpenMarkerStepAndGoesOnOutward) {
    script([](int) { return std::pair{false, false}; }, 4);
    EXPECT_THROW(fakes::onMonitorSizedStack(watchTheStoredValues), std::runtime_error);
    Lines ends;
    for (auto it = std::find(recorder.events.begin(), recorder.events.end(), "log[warning] Restarting viewer");
         it != recorder.events.end(); ++it) {
        ends.push_back(*it);
    }
    // Four marker steps were open: the one whose read failed and the three around it.
    EXPECT_EQ(ends, concat({{"log[warning] Restarting viewer", "restart"}, {"log[warning] Restarting viewer", "restart"},
                            {"log[warning] Restarting viewer", "restart"}, {"log[warning] Restarting viewer", "restart"}}));
}

TEST_F(WatchCycleTest, TheNestingLimitIsHandledOnceThenEveryOpenMarkerStepRestarts) {
    script([](int) { return std::pair{false, false}; }, 1 << 30);
    EXPECT_NO_THROW(fakes::onMonitorSizedStack(watchTheStoredValues));  // the full limit of 3000 levels

    const auto& events = recorder.events;
    EXPECT_EQ(recorder.only("log[error]"), Lines{"log[error] Recursion limit reached, restarting..."});
    auto first = std::find(events.begin(), events.end(), "restart");
    ASSERT_NE(first, events.end());
    EXPECT_EQ(*(first - 1), "log[error] Recursion limit reached, restarting...");

    // In normal operation the restart never returns; when it does, each open marker step
    // runs its end action, innermost first.
    const auto markerSteps = recorder.only("out checking color").size();
    EXPECT_GT(markerSteps, 2900u);
    EXPECT_LE(markerSteps, 3000u);
    EXPECT_EQ(recorder.only("log[warning] Restarting viewer").size(), markerSteps);
    EXPECT_EQ(recorder.only("restart").size(), markerSteps + 1);
    for (auto it = first + 1; it != events.end(); it += 2) {
        EXPECT_EQ(*it, "log[warning] Restarting viewer");
        EXPECT_EQ(*(it + 1), "restart");
    }
}

TEST_F(WatchCycleTest, LimitReachedInsideAButtonStepIsHandledByItsMarkerStep) {
    watch::setNestingLimit(7);
    script([](int) { return std::pair{true, false}; }, 1 << 30);
    fakes::onMonitorSizedStack(watchTheStoredValues);
    EXPECT_EQ(recorder.only("log[error]").size(), 1u);
    EXPECT_EQ(recorder.only("restart").size(), recorder.only("out checking color").size() + 1);
}

TEST_F(WatchCycleTest, AFailedRestartInTheLimitHandlingTravelsOutwardAfterTheEndActions) {
    watch::setNestingLimit(9);
    script([](int) { return std::pair{false, false}; }, 1 << 30);
    restart.onRestart = [] { throw std::runtime_error("posix_spawn: No such file or directory"); };
    EXPECT_THROW(fakes::onMonitorSizedStack(watchTheStoredValues), std::runtime_error);
    const auto markerSteps = recorder.only("out checking color").size();
    EXPECT_EQ(recorder.only("log[error]"), (Lines{"log[error] Recursion limit reached, restarting...",
                                                  "log[error] posix_spawn: No such file or directory"}));
    EXPECT_EQ(recorder.only("log[warning] Restarting viewer").size(), markerSteps);
}

}  // namespace
