#include <gtest/gtest.h>

#include <algorithm>

#include "app/restart.h"
#include "calibration/store.h"
#include "fakes.h"
#include "watch/nesting.h"
#include "watch/watch_cycle.h"

namespace {

using fakes::Lines;
using fakes::concat;
constexpr platform::Rgb kMarker{30, 144, 255};
constexpr platform::Rgb kButton{0, 200, 0};
constexpr platform::Rgb kElse{17, 17, 27};

class WatchCycleTest : public fakes::FakeServicesTest {
protected:
    void SetUp() override {
        calibration::targetX3 = "10";
        calibration::targetY3 = "12";
        calibration::collectColor6 = "(30, 144, 255)";
        calibration::targetX4 = "40";
        calibration::targetY4 = "30";
        calibration::collectColor8 = "(0, 200, 0)";
    }
    void TearDown() override { watch::setNestingLimit(watch::kNestingLimit); }

    // Shows the marker and the button as the given function says for each capture; from
    // capture number stopAt on, captures fail, which ends the cycle.
    void script(std::function<std::pair<bool, bool>(int)> shown, int stopAt) {
        screen.beforeCapture = [shown, stopAt](fakes::FakeScreen& s, int n) {
            auto [marker, button] = shown(n);
            s.set(10, 12, marker ? kMarker : kElse);
            s.set(40, 30, button ? kButton : kElse);
            if (n >= stopAt) s.captureError = "capture failed";
        };
    }

    // Runs the cycle until it ends and gives the events before the first restart.
    Lines runUntilRestart() {
        fakes::onMonitorSizedStack([] {
            try {
                watch::checkColor();
            } catch (const std::exception&) {
            }
        });
        auto restart = std::find(recorder.events.begin(), recorder.events.end(), "restart");
        return Lines(recorder.events.begin(), restart);
    }
};

const Lines kMarkerMiss1{"out checking color", "out real else Browser", "log[warning] Dialer Not Visible",
                         "status MONITORING #89dceb"};
const Lines kMarkerMiss2{"out checking color too", "out real else Browser", "log[warning] Dialer Not Visible",
                         "status MONITORING #89dceb"};

TEST_F(WatchCycleTest, EveryLevelStillRestartsInTurnAndEachRestartAfterOneThatCameBackWaitsLonger) {
    // The self-restart itself, whose new instances all come back at once.
    app::SelfRestart selfRestart("Clerivo");
    platform::Services services = platform::installed();
    services.restart = &selfRestart;
    platform::install(services);
    script([](int) { return std::pair{false, true}; }, 3);
    runUntilRestart();
    auto firstEnd = std::find(recorder.events.begin(), recorder.events.end(), "log[warning] Restarting viewer");
    const Lines start{"start self Clerivo", "wait for the new instance"};
    auto waited = [](const char* seconds) {
        return Lines{std::string("log[warning] Restart came back; waiting ") + seconds + " s before the next",
                     std::string("sleep ") + seconds};
    };
    EXPECT_EQ(Lines(firstEnd, recorder.events.end()),
              concat({{"log[warning] Restarting viewer"}, start, {"log[warning] Restarting viewer"}, waited("1"),
                      start, {"log[warning] Restarting viewer"}, waited("2"), start}));
}

TEST_F(WatchCycleTest, MarkerNeverMatchingAlternatesTheMarkerStepsWithoutPause) {
    script([](int) { return std::pair{false, true}; }, 5);
    EXPECT_EQ(runUntilRestart(), concat({kMarkerMiss1, kMarkerMiss2, kMarkerMiss1, kMarkerMiss2,
                                         {"out checking color", "log[warning] Restarting viewer"}}));
    EXPECT_EQ(screen.captures, 5);
}

TEST_F(WatchCycleTest, ButtonNotShowingPausesAndReturnsToTheSameMarkerStep) {
    script([](int) { return std::pair{true, false}; }, 5);
    const Lines pass{"log[success] Dialer Visible", "log[info] Default Button Not Visible", "sleep 0.3"};
    EXPECT_EQ(runUntilRestart(), concat({{"out checking color"}, pass, {"out checking color"}, pass,
                                         {"out checking color", "log[warning] Restarting viewer"}}));
}

TEST_F(WatchCycleTest, ClickSequenceFromCheckColorLogsAfterParkingThePointer) {
    script([](int) { return std::pair{true, true}; }, 3);
    EXPECT_EQ(runUntilRestart(),
              concat({{"out checking color", "log[success] Dialer Visible", "minimise", "sleep 0.2", "move 40,30",
                       "sleep 0.2"},
                      fakes::doubleClickEvents(40, 30),
                      {"sleep 0.2", "move 1,1", "sleep 0.2", "log[success] Default Button Selected",
                       "out checking color", "log[warning] Restarting viewer"}}));
}

TEST_F(WatchCycleTest, ClickSequenceFromCheckColor2LogsBeforeThePointerMoves) {
    script([](int n) { return std::pair{n > 1, true}; }, 4);
    EXPECT_EQ(runUntilRestart(),
              concat({kMarkerMiss1,
                      {"out checking color too", "log[success] Dialer Visible", "minimise", "sleep 0.2",
                       "log[success] Default Button Selected", "move 40,30", "sleep 0.2"},
                      fakes::doubleClickEvents(40, 30),
                      {"sleep 0.2", "move 1,1", "sleep 0.2", "out checking color too", "log[warning] Restarting viewer"}}));
}

TEST_F(WatchCycleTest, OnlyTheExactColourMatches) {
    screen.beforeCapture = [](fakes::FakeScreen& s, int n) {
        s.set(10, 12, {30, 144, 254});
        s.set(11, 12, kMarker);  // the right colour one pixel away changes nothing
        if (n >= 2) s.captureError = "capture failed";
    };
    EXPECT_EQ(runUntilRestart(), concat({kMarkerMiss1, {"out checking color too", "log[warning] Restarting viewer"}}));
    screen.beforeCapture = nullptr;
    screen.captureError.clear();
    screen.set(10, 12, kMarker);
    EXPECT_TRUE(watch::detect_color_at_pixel2(10, 12, *calibration::collectColor6));
    calibration::collectColor6 = "(30,144,255)";  // stored without the blanks
    EXPECT_FALSE(watch::detect_color_at_pixel2(10, 12, *calibration::collectColor6));
}

TEST_F(WatchCycleTest, AnErrorRestartsOncePerOpenMarkerStepAndGoesOnOutward) {
    script([](int) { return std::pair{false, false}; }, 4);
    EXPECT_THROW(fakes::onMonitorSizedStack(watch::checkColor), std::runtime_error);
    Lines ends;
    for (auto it = std::find(recorder.events.begin(), recorder.events.end(), "log[warning] Restarting viewer");
         it != recorder.events.end(); ++it) {
        ends.push_back(*it);
    }
    // Four marker steps were open: the one whose capture failed and the three around it.
    EXPECT_EQ(ends, concat({{"log[warning] Restarting viewer", "restart"}, {"log[warning] Restarting viewer", "restart"},
                            {"log[warning] Restarting viewer", "restart"}, {"log[warning] Restarting viewer", "restart"}}));
}

TEST_F(WatchCycleTest, TheNestingLimitIsHandledOnceThenEveryOpenMarkerStepRestarts) {
    script([](int) { return std::pair{false, false}; }, 1 << 30);
    EXPECT_NO_THROW(fakes::onMonitorSizedStack(watch::checkColor));  // the full limit of 3000 levels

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
    fakes::onMonitorSizedStack(watch::checkColor);
    EXPECT_EQ(recorder.only("log[error]").size(), 1u);
    EXPECT_EQ(recorder.only("restart").size(), recorder.only("out checking color").size() + 1);
}

TEST_F(WatchCycleTest, AButtonCoordinateThatIsNoWholeNumberRestartsAtTheFirstMatch) {
    calibration::targetX4 = "1.5";
    script([](int n) { return std::pair{n > 1, true}; }, 1 << 30);
    EXPECT_THROW(fakes::onMonitorSizedStack(watch::checkColor), std::invalid_argument);
    EXPECT_EQ(recorder.events,
              concat({kMarkerMiss1, {"out checking color too", "log[success] Dialer Visible",
                                     "log[warning] Restarting viewer", "restart", "log[warning] Restarting viewer",
                                     "restart"}}));
}

TEST_F(WatchCycleTest, AMarkerCoordinateThatIsNoWholeNumberFailsBeforeTheGuard) {
    calibration::targetY3 = "12abc";
    EXPECT_THROW(watch::checkColor(), std::invalid_argument);
    EXPECT_EQ(recorder.events, Lines{"out checking color"});
}

TEST_F(WatchCycleTest, AFailedRestartInTheLimitHandlingTravelsOutwardAfterTheEndActions) {
    watch::setNestingLimit(9);
    script([](int) { return std::pair{false, false}; }, 1 << 30);
    restart.onRestart = [] { throw std::runtime_error("posix_spawn: No such file or directory"); };
    EXPECT_THROW(fakes::onMonitorSizedStack(watch::checkColor), std::runtime_error);
    const auto markerSteps = recorder.only("out checking color").size();
    EXPECT_EQ(recorder.only("log[error]").size(), 1u);
    EXPECT_EQ(recorder.only("log[warning] Restarting viewer").size(), markerSteps);
}

TEST(WholeNumber, AcceptsOnlyOptionalBlanksSignAndDigits) {
    const std::pair<const char*, int> good[] = {{"12", 12}, {" 12", 12}, {"-3", -3}, {"+4", 4}, {"0", 0}, {"007", 7}};
    for (auto [text, value] : good) EXPECT_EQ(watch::wholeNumber(std::string(text), "v"), value) << text;
    for (const char* text : {"", " ", "-", "1.5", "12abc", "0x10", "1e3", "- 3", "99999999999"}) {
        EXPECT_THROW(watch::wholeNumber(std::string(text), "v"), std::invalid_argument) << text;
    }
    EXPECT_THROW(watch::wholeNumber(std::nullopt, "v"), std::invalid_argument);
}

}  // namespace
