#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/instance_sweep.h"
#include "environment.h"
#include "fakes.h"

namespace {

using fakes::concat;
using fakes::Lines;
using platform::KillError;
using platform::ProcessRecord;

constexpr double kDec2 = 1796220207.0;   // Wed Dec  2 14:03:27 2026 UTC
constexpr double kDec16 = 1797411907.0;  // Wed Dec 16 09:05:07 2026 UTC
const std::string kAtDec2 = " (Created at Wed Dec  2 14:03:27 2026)";
const std::string kAtDec16 = " (Created at Wed Dec 16 09:05:07 2026)";

// What the sweep writes and does for one older instance it ends.
Lines ended(std::int64_t pid, const std::string& created) {
    return {"out Killing old process: PID " + std::to_string(pid) + created, "kill " + std::to_string(pid) + " 9"};
}

// The newest instance's line, and the sweep's last.
Lines newest(std::int64_t pid, const std::string& created) {
    return {"out Newest process found: PID " + std::to_string(pid) + created};
}
const Lines kPassedOn{"out passing to check coords"};

class InstanceSweepTest : public fakes::FakeServicesTest {
protected:
    void SetUp() override { fakes::useUtc(); }

    Lines sweep(std::vector<ProcessRecord> listed, const std::string& target = "Clerivo") {
        processes.listed = std::move(listed);
        app::kill_old_processes(target);
        Lines lines;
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

struct SweepCase {
    const char* name;
    platform::ThisProcess self;  // the running instance
    const char* target;
    std::vector<ProcessRecord> listed;
    Lines expected;
};

TEST_F(InstanceSweepTest, EndsEveryOlderInstanceThenPassesOn) {
    const SweepCase cases[] = {
        {"no match: back to the monitor body without a word of the check", {100, "Clerivo"}, "Clerivo",
         {{7, "bash", kDec2}, {9, "Cler", kDec2}, {11, "OldClerivo", kDec2}, {12, "Clerivo-helper", kDec2}},
         {"out No processes found matching 'Clerivo'."}},
        {"only itself", {100, "Clerivo"}, "Clerivo",
         {{1, "init", 1.0}, {100, "Clerivo", kDec16}},
         concat({newest(100, kAtDec16), kPassedOn})},
        {"one older instance, the match ignoring case", {100, "Clerivo"}, "Clerivo",
         {{50, "clerivo", kDec2}, {100, "Clerivo", kDec16}},
         concat({newest(100, kAtDec16), ended(50, kAtDec2), kPassedOn})},
        {"every older one, newest of them first", {100, "Clerivo"}, "Clerivo",
         {{30, "Clerivo", kDec2 - 60}, {100, "CLERIVO", kDec16}, {50, "Clerivo", kDec2}, {40, "Clerivo", 5.0}},
         concat({newest(100, kAtDec16), ended(50, kAtDec2), {"out Killing old process: PID 30 (Created at Wed Dec  2 "
                                                              "14:02:27 2026)", "kill 30 9"},
                 ended(40, " (Created at Thu Jan  1 00:00:05 1970)"), kPassedOn})},
        {"a newer one runs: the others first, itself last", {100, "Clerivo"}, "Clerivo",
         {{30, "Clerivo", 5.0}, {100, "Clerivo", kDec2}, {200, "Clerivo", kDec16}, {150, "Clerivo", kDec2 - 60}},
         concat({newest(200, kAtDec16), {"out Killing old process: PID 150 (Created at Wed Dec  2 14:02:27 2026)",
                                          "kill 150 9"},
                 ended(30, " (Created at Thu Jan  1 00:00:05 1970)"), ended(100, kAtDec2), kPassedOn})},
        {"equal start times keep the listing's order", {100, "Clerivo"}, "Clerivo",
         {{100, "Clerivo", kDec2}, {200, "Clerivo", kDec16}, {201, "Clerivo", kDec16}},
         concat({newest(200, kAtDec16), ended(201, kAtDec16), ended(100, kAtDec2), kPassedOn})},
        {"a copy saved under another name counts by its own file name", {100, "Clerivo (1).exe"}, "Clerivo.exe",
         {{60, "CLERIVO (1).EXE", kDec2}, {70, "Clerivo (2).exe", kDec2}, {100, "Clerivo (1).exe", kDec16},
          {80, "Clerivo.exe", kDec2 - 60}},
         concat({newest(100, kAtDec16), ended(60, kAtDec2),
                 {"out Killing old process: PID 80 (Created at Wed Dec  2 14:02:27 2026)", "kill 80 9"},
                 kPassedOn})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        processes.self = c.self;
        EXPECT_EQ(sweep(c.listed, c.target), c.expected);
    }
}

// The executable's exact name in any case, or the file name this copy runs from; a name that
// only holds it is another program's.
TEST(IsThisProgram, MatchesTheExactNameOrTheOwnFileNameInAnyCase) {
    struct Case {
        const char* name;
        const char* ownFileName;
        bool matches;
    };
    const Case cases[] = {
        {"Clerivo.exe", "Clerivo.exe", true},
        {"CLERIVO.EXE", "Clerivo.exe", true},
        {"clerivo.exe", "Clerivo (1).exe", true},
        {"Clerivo (1).exe", "Clerivo (1).exe", true},
        {"CLERIVO (1).EXE", "Clerivo (1).exe", true},
        {"Clerivo (1).exe", "Clerivo.exe", false},  // another copy's name, as before
        {"OldClerivo.exe", "Clerivo.exe", false},
        {"Clerivo.exe.bak", "Clerivo.exe", false},
        {"Clerivo", "Clerivo.exe", false},
        {"", "Clerivo.exe", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::isThisProgram(c.name, "Clerivo.exe", c.ownFileName), c.matches) << c.name << " / " << c.ownFileName;
    }
    // On Linux the executable is "Clerivo" in the build and "clerivo" once installed.
    EXPECT_TRUE(app::isThisProgram("clerivo", "Clerivo", "clerivo"));
    EXPECT_TRUE(app::isThisProgram("Clerivo", "Clerivo", "clerivo"));
    EXPECT_FALSE(app::isThisProgram("clerivo-old", "Clerivo", "clerivo"));
}

TEST_F(InstanceSweepTest, AFailedKillIsReportedAndTheSweepGoesOn) {
    processes.killErrors = {{50, KillError(KillError::Reason::GoneOrDenied, "kill: No such process")},
                            {40, KillError(KillError::Reason::Other, "kill: Invalid argument")}};
    EXPECT_EQ(sweep({{50, "Clerivo", kDec2}, {40, "Clerivo", kDec2 - 60}, {30, "Clerivo", 5.0},
                     {100, "Clerivo", kDec16}}),
              concat({newest(100, kAtDec16), ended(50, kAtDec2),
                      {"out Could not kill process PID 50. It might have already terminated."},
                      {"out Killing old process: PID 40 (Created at Wed Dec  2 14:02:27 2026)", "kill 40 9",
                       "out Error killing process PID 40: kill: Invalid argument"},
                      ended(30, " (Created at Thu Jan  1 00:00:05 1970)"), kPassedOn}));
}

}  // namespace
