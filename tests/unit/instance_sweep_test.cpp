#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/instance_sweep.h"
#include "environment.h"
#include "fakes.h"

namespace {

using platform::KillError;
using platform::ProcessRecord;

constexpr double kDec2 = 1796220207.0;   // Wed Dec  2 14:03:27 2026 UTC
constexpr double kDec16 = 1797411907.0;  // Wed Dec 16 09:05:07 2026 UTC

class InstanceSweepTest : public fakes::FakeServicesTest {
protected:
    void SetUp() override {
        fakes::useUtc();
        // The coordinate check that follows the sweep stops at once on this file, so the
        // events end where the watch cycle would begin.
        writeFinishedFile("broken\r\n");
    }

    std::vector<std::string> sweep(std::vector<ProcessRecord> listed) {
        processes.listed = std::move(listed);
        try {
            app::kill_old_processes("Clerivo");
        } catch (const std::runtime_error&) {
            recorder.add("coordinate check failed");
        }
        std::vector<std::string> lines;
        for (const auto& event : recorder.events) {
            if (event.rfind("log", 0) != 0 && event.rfind("show", 0) != 0) lines.push_back(event);
        }
        return lines;
    }
};

TEST(FormatCreated, LaysTheDayOutInThreeCharacters) {
    fakes::useUtc();
    EXPECT_EQ(app::formatCreated(kDec2), "Wed Dec  2 14:03:27 2026");
    EXPECT_EQ(app::formatCreated(kDec16 + 0.75), "Wed Dec 16 09:05:07 2026");
}

TEST_F(InstanceSweepTest, NoMatchReturnsWithoutTheCoordinateCheck) {
    EXPECT_EQ(sweep({{7, "bash", kDec2}, {9, "Cler", kDec2}}),
              (std::vector<std::string>{"out No processes found matching 'Clerivo'."}));
}

TEST_F(InstanceSweepTest, OnlyItselfGoesStraightToTheCoordinateCheck) {
    EXPECT_EQ(sweep({{1, "init", 1.0}, {100, "Clerivo", kDec16}}),
              (std::vector<std::string>{"out Newest process found: PID 100 (Created at Wed Dec 16 09:05:07 2026)",
                                        "out passing to check coords", "out found", "coordinate check failed"}));
}

TEST_F(InstanceSweepTest, EndsTheOlderInstanceWithExitCode9) {
    EXPECT_EQ(sweep({{50, "clerivo", kDec2}, {100, "Clerivo", kDec16}}),
              (std::vector<std::string>{"out Newest process found: PID 100 (Created at Wed Dec 16 09:05:07 2026)",
                                        "out Killing old process: PID 50 (Created at Wed Dec  2 14:03:27 2026)",
                                        "kill 50 9", "out passing to coords", "out found",
                                        "coordinate check failed"}));
}

TEST_F(InstanceSweepTest, OfTwoOlderInstancesOnlyTheNewerIsEnded) {
    auto lines = sweep({{30, "Clerivo", kDec2 - 60}, {100, "my-CLERIVO-copy", kDec16}, {50, "Clerivo", kDec2}});
    EXPECT_EQ(recorder.only("kill"), (std::vector<std::string>{"kill 50 9"}));
    EXPECT_EQ(lines.front(), "out Newest process found: PID 100 (Created at Wed Dec 16 09:05:07 2026)");
}

TEST_F(InstanceSweepTest, ANewerInstanceMeansThisOneEndsItself) {
    // Equal start times keep the listing's order: 200 stays ahead of 201.
    sweep({{100, "Clerivo", kDec2}, {200, "Clerivo", kDec16}, {201, "Clerivo", kDec16}});
    EXPECT_EQ(recorder.only("kill"), (std::vector<std::string>{"kill 201 9"}));
    recorder.events.clear();
    sweep({{100, "Clerivo", kDec2}, {200, "Clerivo", kDec16}});
    EXPECT_EQ(recorder.only("kill"), (std::vector<std::string>{"kill 100 9"}));
}

TEST_F(InstanceSweepTest, AFailedKillIsReportedAndTheCheckRunsAllTheSame) {
    struct Case {
        KillError error;
        const char* line;
    };
    const Case cases[] = {
        {KillError(KillError::Reason::GoneOrDenied, "kill: No such process"),
         "out Could not kill process PID 50. It might have already terminated."},
        {KillError(KillError::Reason::Other, "kill: Invalid argument"),
         "out Error killing process PID 50: kill: Invalid argument"},
    };
    for (const auto& c : cases) {
        recorder.events.clear();
        processes.killErrors = {{50, c.error}};
        auto lines = sweep({{50, "Clerivo", kDec2}, {100, "Clerivo", kDec16}});
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[2], "kill 50 9");
        EXPECT_EQ(lines[3], c.line);
        EXPECT_EQ(lines[4], "out passing to coords");
        EXPECT_EQ(lines[5], "out found");
    }
}

}  // namespace
