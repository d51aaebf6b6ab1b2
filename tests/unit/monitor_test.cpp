#include <gtest/gtest.h>

#include "app/monitor.h"
#include "app/restart.h"
#include "fakes.h"

namespace {

using fakes::Lines;
const std::string kNoMatch = "out No processes found matching 'Clerivo'.";

class MonitorTest : public fakes::FakeServicesTest {};

TEST_F(MonitorTest, FoundFileIsLoadedAndItsValuesWrittenBeforeTheWatchStarts) {
    // A coordinate that is no whole number stops the monitor thread before the watch starts.
    writeFinishedFile("targetX3=abc\r\ntargetY3=20\r\ncollectColor5=(1, 2, 3)\r\ncollectColor6=(4, 5, 6)\r\n"
                      "targetX4=30\r\ntargetY4=40\r\ncollectColor7=(7, 8, 9)\r\ncollectColor8=(0, 0, 0)\r\n");
    app::monitorThreadBody();
    EXPECT_EQ(recorder.events,
              (Lines{"minimise", kNoMatch, "out found",
                     "log[success] Coordinates Found.", "show micOn", "out (4, 5, 6)", "out (0, 0, 0)", "out abc",
                     "out 20", "out 30", "out 40",
                     "log[error] Monitoring stopped: targetX3 is not a whole number: \"abc\". Press \"Reset "
                     "Coordinates\" to set up again."}));
}

TEST_F(MonitorTest, AMalformedFileIsReportedInsteadOfLeftSilent) {
    writeFinishedFile("targetX3=1\r\n\r\n");
    app::monitorThreadBody();
    EXPECT_EQ(recorder.events,
              (Lines{"minimise", kNoMatch, "out found",
                     "log[success] Coordinates Found.", "show micOn",
                     "log[error] Monitoring stopped: line 2 of ClerivoCoordinates.tmp is not one key=value entry: "
                     "\"\". Press \"Reset Coordinates\" to set up again."}));
}

TEST_F(MonitorTest, UnsetValuesAreWrittenAsEmptyLines) {
    writeFinishedFile("targetX3=5\r\n");
    app::monitorThreadBody();
    auto out = recorder.only("out");
    EXPECT_EQ(Lines(out.begin() + 2, out.end()), (Lines{"out ", "out ", "out 5", "out ", "out ", "out "}));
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
                     "log[error] Monitoring stopped: Mix_OpenAudio: Couldn't open audio device. Press \"Reset "
                     "Coordinates\" to set up again."}));
}

TEST_F(MonitorTest, TheRestartStartsTheExecutableWithTheStartPathAsGivenAndWaits) {
    app::SelfRestart("./relative/Clerivo").restart_script();
    EXPECT_EQ(recorder.events, (Lines{"start self ./relative/Clerivo", "wait for the new instance"}));
}

TEST_F(MonitorTest, EachRestartAfterOneThatCameBackWaitsTwiceAsLongAsTheLastUpToAMinute) {
    app::SelfRestart restart("Clerivo");
    for (int i = 0; i < 9; ++i) restart.restart_script();
    Lines expected;
    for (const int wait : {0, 1, 2, 4, 8, 16, 32, 60, 60}) {
        if (wait > 0) {
            const std::string seconds = std::to_string(wait);
            expected.push_back("log[warning] Restart came back; waiting " + seconds + " s before the next");
            expected.push_back("sleep " + seconds);
        }
        expected.push_back("start self Clerivo");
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
    EXPECT_EQ(recorder.events, (Lines{"start self Clerivo", "log[warning] Restart came back; waiting 1 s before the next",
                                      "sleep 1", "start self Clerivo", "wait for the new instance"}));
}

TEST_F(MonitorTest, TheWaitsGrowWithoutOverflowingHoweverManyRestartsCameBack) {
    const std::vector<std::pair<int, double>> cases{{0, 0}, {1, 1}, {2, 2}, {6, 32}, {7, 60}, {8, 60}, {1 << 30, 60}};
    for (const auto& [cameBack, wait] : cases) {
        EXPECT_EQ(app::SelfRestart::waitAfter(cameBack), wait) << cameBack << " came back";
    }
}

}  // namespace
