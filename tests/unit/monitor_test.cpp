#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "app/handover.h"
#include "app/monitor.h"
#include "app/self_restart.h"
#include "fakes.h"
#include "watch/attention.h"

namespace {

using fakes::Lines;
using fakes::concat;
const std::string kNoMatch = "out No processes found matching 'Clerivo'.";

class MonitorTest : public fakes::FakeServicesTest {};

TEST_F(MonitorTest, FoundFileIsLoadedAndItsValuesWrittenBeforeTheWatchStarts) {
    const std::string kStopped =
        "Monitoring stopped: targetX3 is not a whole number: \"abc\". Press \"Reset Coordinates\" to set up again.";
    // A coordinate that is no whole number stops the monitor thread before the watch starts.
    writeFinishedFile("targetX3=abc\r\ntargetY3=20\r\ncollectColor5=(1, 2, 3)\r\ncollectColor6=(4, 5, 6)\r\n"
                      "targetX4=30\r\ntargetY4=40\r\ncollectColor7=(7, 8, 9)\r\ncollectColor8=(0, 0, 0)\r\n");
    app::monitorThreadBody();
    EXPECT_EQ(recorder.events,
              (Lines{"minimise", kNoMatch, "out found",
                     "log[success] Coordinates Found.", "show micOn", "out (4, 5, 6)", "out (0, 0, 0)", "out abc",
                     "out 20", "out 30", "out 40", "show default", "trouble MONITORING STOPPED asking",
                     "out " + kStopped, "log[error] " + kStopped}));
    // Where IT looks when the program has no console.
    const std::string log = readFile(dataDir() / "ClerivoStartErrors.log");
    EXPECT_NE(log.find(" " + kStopped + "\n"), std::string::npos) << log;
}

TEST_F(MonitorTest, AMalformedFileIsReportedInsteadOfLeftSilent) {
    writeFinishedFile("targetX3=1\r\n\r\n");
    app::monitorThreadBody();
    EXPECT_EQ(recorder.events,
              (Lines{"minimise", kNoMatch, "out found",
                     "log[success] Coordinates Found.", "show micOn", "show default",
                     "trouble MONITORING STOPPED asking",
                     "out Monitoring stopped: line 2 of ClerivoCoordinates.tmp is not one key=value entry: \"\". "
                     "Press \"Reset Coordinates\" to set up again.",
                     "log[error] Monitoring stopped: line 2 of ClerivoCoordinates.tmp is not one key=value entry: "
                     "\"\". Press \"Reset Coordinates\" to set up again."}));
}

TEST_F(MonitorTest, UnsetValuesAreWrittenAsEmptyLines) {
    writeFinishedFile("targetX3=5\r\n");
    app::monitorThreadBody();
    auto out = recorder.only("out");
    EXPECT_EQ(Lines(out.begin() + 2, out.end() - 1), (Lines{"out ", "out ", "out 5", "out ", "out ", "out "}));
    EXPECT_EQ(recorder.events.back(),
              "log[error] Monitoring stopped: targetY3 is not set. Press \"Reset Coordinates\" to set up again.");
}

TEST_F(MonitorTest, WithoutAFileTheSetupBeginsAndItsFailureIsReported) {
    audio.failure = "Mix_OpenAudio: Couldn't open audio device";
    app::monitorThreadBody();
    EXPECT_EQ(recorder.events,
              (Lines{"minimise", kNoMatch, "restore", "show dialer",
                     "status CUSTOMIZING #89dceb", "log[warning] Coordinates Not Found:",
                     "log[success] Only 2 clicks needed for setup.",
                     "log[success] First, right-click the part of the dialer that doesn't change on or off a call.",
                     "show default", "trouble MONITORING STOPPED asking",
                     "out Monitoring stopped: Mix_OpenAudio: Couldn't open audio device. Press \"Reset Coordinates\" "
                     "to set up again.",
                     "log[error] Monitoring stopped: Mix_OpenAudio: Couldn't open audio device. Press \"Reset "
                     "Coordinates\" to set up again."}));
}

TEST_F(MonitorTest, TheRestartStartsTheExecutableWithTheStartPathAsGivenAndWaits) {
    app::SelfRestart("./relative/Clerivo").restart_script();
    EXPECT_EQ(recorder.events, (Lines{"start self ./relative/Clerivo with CLERIVO_HANDOVER=window=minimised failed=0 troubles=0/0 unmatched=-1/-1 searched=-1/-1",
                                      "wait for the new instance"}));
}

TEST_F(MonitorTest, EachRestartAfterOneThatCameBackWaitsTwiceAsLongAsTheLastUpToAMinute) {
    app::SelfRestart restart("Clerivo");
    for (int i = 0; i < 9; ++i) restart.restart_script();
    Lines expected;
    bool asked = false;
    for (const int wait : {0, 1, 2, 4, 8, 16, 32, 60, 60}) {
        // A streak at the longest wait asks for attention, once.
        if (wait == 60 && !asked) expected.push_back("trouble WATCHING FAILS asking");
        asked = wait == 60;
        if (wait > 0) {
            const std::string seconds = std::to_string(wait);
            expected.push_back("log[warning] Restart came back (it ended with exit status 0); waiting " + seconds +
                               " s before the next");
            expected.push_back("sleep " + seconds);
        }
        expected.push_back(std::string("start self Clerivo with CLERIVO_HANDOVER=window=minimised failed=0 troubles=") +
                           (wait == 60 ? "8/0" : "0/0") + " unmatched=-1/-1 searched=-1/-1");
        expected.push_back("wait for the new instance");
    }
    EXPECT_EQ(recorder.events, expected);
}

TEST_F(MonitorTest, ARestartThatCannotStartGoesToTheCallerAndTheNextWaits) {
    app::SelfRestart restart("Clerivo");
    processes.startError = "fork: Resource temporarily unavailable";
    EXPECT_THROW(restart.restart_script(), std::runtime_error);
    processes.startError.clear();
    restart.restart_script();
    EXPECT_EQ(recorder.events,
              (Lines{"start self Clerivo with CLERIVO_HANDOVER=window=minimised failed=0 troubles=0/0 unmatched=-1/-1 searched=-1/-1",
                     "log[warning] Restart came back (the new instance could not be started); waiting 1 s before the next",
                     "sleep 1", "start self Clerivo with CLERIVO_HANDOVER=window=minimised failed=0 troubles=0/0 unmatched=-1/-1 searched=-1/-1", "wait for the new instance"}));
}

// A failure that every new instance meets again must not restart once a second for ever: the
// count of instances that failed soon after they began to watch travels with the restart.
TEST_F(MonitorTest, InstancesThatFailSoonAfterTheyBeganToWatchMakeTheRestartsWaitLonger) {
    struct Case {
        const char* what;
        int handedOn;            // failed instances in a row before this one
        double watchedSeconds;   // from the watch's beginning to its end
        bool failed;             // a step failed (rather than the reset, say)
        bool atTheLimit;
        Lines expected;
        double lastedSeconds = 0;  // how long the failure had gone on when the watch gave up
    };
    const auto start = [](int failed, const char* troubles = "0/0") {
        return Lines{"start self Clerivo with CLERIVO_HANDOVER=window=minimised failed=" + std::to_string(failed) +
                         " troubles=" + troubles + " unmatched=-1/-1 searched=-1/-1",
                     "wait for the new instance"};
    };
    const auto waits = [](int failed, const char* seconds) {
        return Lines{std::string("log[warning] Watching failed soon after it began, ") + std::to_string(failed) +
                         (failed == 1 ? " time" : " times") + " in a row; waiting " + seconds + " s before restarting",
                     std::string("sleep ") + seconds};
    };
    const Case cases[] = {
        {"the first failure", 0, 2, true, false, concat({waits(1, "1"), start(1)})},
        {"the fourth in a row", 3, 2, true, false, concat({waits(4, "8"), start(4)})},
        {"far into a streak, at the longest wait, asks for attention", 40, 2, true, false,
         concat({{"trouble WATCHING FAILS asking"}, waits(41, "60"), start(41, "8/0")})},
        {"a failure after 10 s of watching ends the streak", 5, 10.5, true, false, start(0)},
        {"refusals that set in soon and lasted until the watch gave up", 2, 12.5, true, false,
         concat({waits(3, "4"), start(3)}), 11},
        {"refusals that set in after 10 s of watching", 2, 22, true, false, start(0), 11},
        {"the nesting limit ends the streak and never waits", 5, 2, false, true, start(0)},
        {"a restart with no failure (the reset) ends it", 5, 2, false, false, start(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watch::takeHandedOnTroubles({});
        recorder.events.clear();
        app::SelfRestart restart;
        restart.startFrom("Clerivo", c.handedOn);
        restart.watchBegan();
        clock.pass(c.watchedSeconds);
        if (c.failed) restart.watchFailed("XTestQueryExtension: the X server has no XTEST extension", c.lastedSeconds);
        if (c.atTheLimit) {
            restart.restartAtTheLimit();
        } else {
            restart.restart_script();
        }
        EXPECT_EQ(recorder.events, c.expected);
    }
    // The reason is in the start-error log too, where a restart that came back finds it.
    EXPECT_NE(readFile(dataDir() / "ClerivoStartErrors.log")
                  .find(" Watching failed: XTestQueryExtension: the X server has no XTEST extension\n"),
              std::string::npos);
}

// The window goes to the new instance as the old one had it.
TEST_F(MonitorTest, TheRestartHandsOnWhereTheWindowStands) {
    window.placed = {false, -1900, 40, 1000, 600};
    app::SelfRestart("Clerivo").restart_script();
    EXPECT_EQ(recorder.events, (Lines{"start self Clerivo with CLERIVO_HANDOVER=window=-1900,40,1000x600 failed=0 troubles=0/0 unmatched=-1/-1 searched=-1/-1",
                                      "wait for the new instance"}));
}

TEST(Handover, ReadsBackWhatItWritesAndNothingElse) {
    const app::Handover cases[] = {{{true, 0, 0, 0, 0}, 0, {}, {}},
                                   {{false, -1920, -5, 1000, 600}, 7, {10, 8}, {{25, -1}, {-1, 40}}}};
    for (const app::Handover& handover : cases) {
        EXPECT_EQ(app::parseHandover(app::handoverText(handover)), handover) << app::handoverText(handover);
    }
    // An older version's restart hands on no troubles.
    EXPECT_EQ(app::parseHandover("window=minimised failed=2"), (app::Handover{{true, 0, 0, 0, 0}, 2, {}, {}}));
    for (const char* text : {"", "window=minimised", "window=shown failed=0 troubles=0/0", "window=1,2,3x failed=0 troubles=0/0",
                             "window=1,2,0x5 failed=0 troubles=0/0", "window=minimised failed=-1", "window=minimised failed=1 more",
                             "failed=0 window=minimised", "window=minimised failed=0 troubles=1",
                             "window=minimised failed=0 troubles=-1/0", "window=minimised failed=0 troubles=1/0 x",
                             "window=minimised failed=0 troubles=0/0 unmatched=5/-1",
                             "window=minimised failed=0 troubles=0/0 unmatched=-2/0 searched=0/0",
                             "window=minimised failed=0 troubles=0/0 unmatched=0/0 searched=0/86401"}) {
        EXPECT_EQ(app::parseHandover(text), std::nullopt) << text;
    }
}

// However long the streak, and whatever a handover says, the count stops at its bound and the
// wait stays at its longest: no overflow into a restart without a wait.
TEST_F(MonitorTest, TheFailureStreakStopsAtItsBound) {
    const std::pair<const char*, std::optional<int>> handed[] = {
        {"window=minimised failed=99", 99},
        {"window=minimised failed=100", 100},
        {"window=minimised failed=101", 100},
        {"window=minimised failed=2147483647", 100},
        {"window=minimised failed=2147483648", std::nullopt},
        {"window=minimised failed=99999999999999999999", std::nullopt},
    };
    for (const auto& [text, failed] : handed) {
        SCOPED_TRACE(text);
        const auto handover = app::parseHandover(text);
        EXPECT_EQ(handover ? std::optional(handover->failedInARow) : std::nullopt, failed);
    }
    for (const int handedOn : {99, 100, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(handedOn);
        recorder.events.clear();
        app::SelfRestart restart;
        restart.startFrom("Clerivo", handedOn);
        restart.watchBegan();
        restart.watchFailed("XTestQueryExtension: the X server has no XTEST extension");
        restart.restart_script();
        // At the longest wait the window asks for attention (once, from the first of these on).
        const Lines asked = handedOn == 99 ? Lines{"trouble WATCHING FAILS asking"} : Lines{};
        EXPECT_EQ(recorder.events,
                  concat({asked,
                          {"log[warning] Watching failed soon after it began, 100 times in a row; waiting 60 s before "
                           "restarting",
                           "sleep 60", "start self Clerivo with CLERIVO_HANDOVER=window=minimised failed=100 troubles=8/0 unmatched=-1/-1 searched=-1/-1",
                           "wait for the new instance"}}));
    }
}

TEST_F(MonitorTest, TheWaitsGrowWithoutOverflowingHoweverManyRestartsCameBack) {
    const std::vector<std::pair<int, double>> cases{{0, 0}, {1, 1}, {2, 2}, {6, 32}, {7, 60}, {8, 60}, {1 << 30, 60}};
    for (const auto& [cameBack, wait] : cases) {
        EXPECT_EQ(app::SelfRestart::waitAfter(cameBack), wait) << cameBack << " came back";
    }
}

}  // namespace
