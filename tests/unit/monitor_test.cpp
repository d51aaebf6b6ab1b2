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

}  // namespace
