#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/self_restart.h"
#include "calibration/store.h"
#include "fakes.h"
#include "watch/statistics.h"
#include "watch/watch_cycle.h"

namespace {

using namespace std::chrono;
using Counts = std::pair<std::int64_t, std::int64_t>;  // checks, alerts
constexpr platform::Rgb kMarker{30, 144, 255};
constexpr platform::Rgb kButton{0, 200, 0};
constexpr platform::Rgb kElse{17, 17, 27};

class StatisticsTest : public fakes::FakeServicesTest {
protected:
    void SetUp() override { watch::loadStatistics(); }

    std::filesystem::path file() const { return dataDir() / "ClerivoStatistics.tmp"; }
    void writeFile(const std::string& content) const {
        std::filesystem::create_directories(dataDir());
        std::ofstream(file(), std::ios::binary) << content;
    }
    static std::string text(std::int64_t checks, std::int64_t alerts, const char* day = "2026-12-18") {
        return std::string("day=") + day + "\r\nchecks=" + std::to_string(checks) + "\r\nalerts=" +
               std::to_string(alerts) + "\r\n";
    }
    static Counts today() {
        const watch::Statistics counts = watch::todaysStatistics();
        return {counts.checks, counts.alerts};
    }
    static void count(int checks, int alerts) {
        for (int i = 0; i < checks; ++i) watch::countCheck();
        for (int i = 0; i < alerts; ++i) watch::countAlert();
    }
};

TEST_F(StatisticsTest, TheWatchCountsEveryMarkerTestAndEveryDoubleClickItMade) {
    fakes::useWatchedPoints();
    // Captures 1-3: the marker misses; 4: it matches, and 5 and 6 show the button, which is
    // double-clicked; 7 likewise, but from 8 on a mouse button is held down (3 s), so no press;
    // 9 misses and the read after it fails, which is no test.
    screen.beforeNextPixel = [this](fakes::FakeScreen& s, int n) {
        s.set(10, 12, n == 4 || n == 7 ? kMarker : kElse);
        s.set(40, 30, n >= 4 && n <= 8 ? kButton : kElse);
        if (n == 8) input.heldLooks = 100;
        if (n == 10) s.nextPixelError = "read failed";
    };
    fakes::onMonitorSizedStack([] {
        try {
            watch::checkColor(calibration::storedValues());
        } catch (const std::exception&) {
        }
    });
    EXPECT_EQ(recorder.only("press").size(), 2u);
    EXPECT_EQ(recorder.only("log[warning] A mouse button was held down").size(), 1u);
    EXPECT_EQ(today(), Counts(6, 1));
    EXPECT_FALSE(std::filesystem::exists(file()));  // never written by a check
}

TEST_F(StatisticsTest, TheCountsStartFromZeroAtLocalMidnight) {
    count(5, 2);
    watch::keepStatistics();
    EXPECT_EQ(today(), Counts(5, 2));
    clock.day = year{2026} / December / day{19};
    watch::keepStatistics();
    EXPECT_EQ(today(), Counts(0, 0));
    count(1, 0);
    EXPECT_EQ(today(), Counts(1, 0));
    // A file written later carries the new day's counts, and yesterday's file counts for nothing today.
    watch::saveStatistics();
    EXPECT_EQ(readFile(file()), text(1, 0, "2026-12-19"));
    writeFile(text(40, 4, "2026-12-18"));
    watch::loadStatistics();
    EXPECT_EQ(today(), Counts(0, 0));
}

TEST_F(StatisticsTest, ADamagedOrMissingFileCountsFromZeroWithoutAWord) {
    const std::pair<std::string, Counts> cases[] = {
        {text(1234, 5), {1234, 5}},
        {"alerts=5\nday=2026-12-18\nchecks=1234", {1234, 5}},  // any order, any line end
        {"", {0, 0}},
        {"day=2026-12-18\r\nchecks=1234\r\n", {0, 0}},              // a count missing
        {"day=2026-12-18\r\nchecks=12x4\r\nalerts=5\r\n", {0, 0}},  // not a number
        {"day=2026-12-18\r\nchecks=-4\r\nalerts=5\r\n", {0, 0}},
        {"day=2026-12-18\r\nchecks=\r\nalerts=5\r\n", {0, 0}},
        {"day=2026-12-18\r\nchecks=99999999999999999999\r\nalerts=5\r\n", {0, 0}},
        {"day=18.12.2026\r\nchecks=1234\r\nalerts=5\r\n", {0, 0}},
        {"day=2026-12-18\r\nchecks=1234\r\nalerts=5\r\nbonus=1\r\n", {0, 0}},
        {"day=2026-12-18\r\nchecks=1234\r\nalerts", {0, 0}},  // cut short
        {std::string("\xFF\xFE", 2) + "d\0a\0y\0", {0, 0}},
    };
    for (const auto& [content, expected] : cases) {
        writeFile(content);
        watch::loadStatistics();
        EXPECT_EQ(today(), expected) << content;
    }
    std::filesystem::remove(file());
    watch::loadStatistics();
    EXPECT_EQ(today(), Counts(0, 0));
    // Larger than such a file can be: not read at all.
    writeFile(text(1234, 5) + std::string(4096, '\n'));
    watch::loadStatistics();
    EXPECT_EQ(today(), Counts(0, 0));
    std::filesystem::remove(file());
    std::filesystem::create_directory(file());  // a directory in the file's place
    watch::loadStatistics();
    EXPECT_EQ(today(), Counts(0, 0));
    EXPECT_EQ(recorder.events, fakes::Lines{});
}

TEST_F(StatisticsTest, AWriteThatFailsIsSaidOnceForEachReason) {
    const std::filesystem::path partial = dataDir() / ("ClerivoStatistics.tmp." +
                                                       std::to_string(processes.thisProcess().pid) + ".partial");
    std::filesystem::create_directories(file());  // a directory in the file's place
    // Each step changes what is in the way, then saves: what it says, as the reason given.
    const std::function<void()> steps[] = {
        [] {},
        [] {},  // the same reason again
        [&] { std::filesystem::create_directory(partial); },  // another reason
        [&] { std::filesystem::remove(partial); },              // the first one again
        [&] { std::filesystem::remove(file()); },               // written
        [&] {
            std::filesystem::remove(file());
            std::filesystem::create_directory(file());
        },
    };
    std::vector<std::string> reasons;
    std::vector<std::string> attention;  // what the window was told of the trouble, "-" for nothing
    for (const auto& step : steps) {
        recorder.events.clear();
        step();
        count(1, 0);
        watch::saveStatistics();
        const auto told = recorder.only("trouble ");
        attention.push_back(told.empty() ? "-" : told.back());
        std::erase_if(recorder.events, [](const std::string& e) { return e.rfind("trouble ", 0) == 0; });
        const std::string prefix = "out Statistics cannot be saved: ";
        if (recorder.events.empty()) {
            reasons.push_back("");
            continue;
        }
        ASSERT_EQ(recorder.events.size(), 2u);
        ASSERT_EQ(recorder.events[0].rfind(prefix, 0), 0u) << recorder.events[0];
        const std::string reason = recorder.events[0].substr(prefix.size());
        EXPECT_EQ(recorder.events[1], "log[error] Statistics cannot be saved: " + reason);
        EXPECT_NE(reason.find("ClerivoStatistics.tmp"), std::string::npos) << reason;
        reasons.push_back(reason);
    }
    EXPECT_NE(reasons[0], "");
    EXPECT_NE(reasons[2], "");
    EXPECT_NE(reasons[2], reasons[0]);
    EXPECT_EQ(reasons, (std::vector<std::string>{reasons[0], "", reasons[2], reasons[0], "", reasons[0]}));
    // Counts that cannot be saved ask for attention until a write succeeds.
    const std::string asking = "trouble COUNTS NOT SAVED asking";
    EXPECT_EQ(attention, (std::vector<std::string>{asking, "-", "-", "-", "trouble none quiet", asking}));
    // The minute's write says nothing new either.
    recorder.events.clear();
    clock.pass(60);
    count(1, 0);
    watch::keepStatistics();
    EXPECT_EQ(recorder.events, fakes::Lines{});
    // What was counted since the last write that worked goes on top of what the file holds
    // now, which is nothing: the counts it held went with it.
    std::filesystem::remove(file());
    watch::saveStatistics();
    EXPECT_EQ(readFile(file()), text(2, 0));
}

TEST_F(StatisticsTest, ACountAtTheLargestValueStaysThere) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    writeFile(text(largest - 1, largest));
    watch::loadStatistics();
    EXPECT_EQ(today(), Counts(largest - 1, largest));
    count(3, 2);
    EXPECT_EQ(today(), Counts(largest, largest));
    watch::saveStatistics();
    EXPECT_EQ(readFile(file()), text(largest, largest));
}

// Two desktops of one user share the data directory: each instance's write adds what it
// counted since its own last write to what the file holds then, so that both desktops' work
// is kept. Each step is a write of the other desktop's instance (read, add, write whole, as
// this one does) or of this one, with what each counted before it.
TEST_F(StatisticsTest, TwoInstancesWritingInTurnKeepEveryCount) {
    struct Step {
        const char* who;
        Counts counted;      // since that instance's last write
        Counts fileAfter;    // what the file holds after its write
        Counts shownHere;    // what this instance's box shows after the step
    };
    const Step steps[] = {
        {"here", {10, 1}, {10, 1}, {10, 1}},
        {"there", {20, 2}, {30, 3}, {10, 1}},  // seen here at the next write
        {"there", {5, 0}, {35, 3}, {10, 1}},
        {"here", {1, 1}, {36, 4}, {36, 4}},
        {"here", {0, 0}, {36, 4}, {36, 4}},
        {"there", {4, 4}, {40, 8}, {36, 4}},
        {"here", {2, 0}, {42, 8}, {42, 8}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.who) + " counted " + std::to_string(step.counted.first));
        if (std::string(step.who) == "here") {
            count(static_cast<int>(step.counted.first), static_cast<int>(step.counted.second));
            watch::saveStatistics();
        } else {
            const std::string held = readFile(file());
            const Counts before{std::stoll(held.substr(held.find("checks=") + 7)),
                                std::stoll(held.substr(held.find("alerts=") + 7))};
            writeFile(text(before.first + step.counted.first, before.second + step.counted.second));
        }
        EXPECT_EQ(readFile(file()), text(step.fileAfter.first, step.fileAfter.second));
        EXPECT_EQ(today(), step.shownHere);
    }
    EXPECT_EQ(recorder.events, fakes::Lines{});
}

TEST_F(StatisticsTest, AWriteAddsToTodaysCountsInTheFileAndToNothingElse) {
    struct Case {
        const char* what;
        std::string file;   // what the file holds before this instance's write
        Counts counted;     // what this instance counted since its last write
        std::string after;  // what the file holds after it
    };
    const Case cases[] = {
        {"no file", "", {3, 1}, text(3, 1)},
        {"today's counts", text(100, 7), {3, 1}, text(103, 8)},
        {"yesterday's counts", text(100, 7, "2026-12-17"), {3, 1}, text(3, 1)},
        {"a damaged file", "day=2026-12-18\r\nchecks=1x\r\n", {3, 1}, text(3, 1)},
        {"random bytes", std::string("\x8f\0\xff=\n", 5), {3, 1}, text(3, 1)},
        {"a file larger than such a file can be", text(100, 7) + std::string(5000, '\n'), {3, 1}, text(3, 1)},
        {"counts at the largest value", text(std::numeric_limits<std::int64_t>::max() - 1, 7), {3, 1},
         text(std::numeric_limits<std::int64_t>::max(), 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file());
        watch::loadStatistics();
        if (!c.file.empty()) writeFile(c.file);
        count(static_cast<int>(c.counted.first), static_cast<int>(c.counted.second));
        watch::saveStatistics();
        EXPECT_EQ(readFile(file()), c.after);
    }
}

TEST_F(StatisticsTest, AtMidnightTheCountsOfTheDayGoneAreNotAddedToTheNewDays) {
    count(5, 2);
    watch::saveStatistics();
    count(3, 1);  // not written before midnight
    clock.day = year{2026} / December / day{19};
    // The other desktop's instance passed midnight first and wrote the new day's counts.
    writeFile(text(4, 1, "2026-12-19"));
    count(1, 0);  // counted after midnight, before this instance noticed it
    watch::saveStatistics();
    EXPECT_EQ(readFile(file()), text(4, 1, "2026-12-19"));
    EXPECT_EQ(today(), Counts(4, 1));
    count(2, 1);
    watch::saveStatistics();
    EXPECT_EQ(readFile(file()), text(6, 2, "2026-12-19"));
}

// The other instance holds the lock only while it writes; one that keeps it longer costs this
// write, said once, and the counts go into the next.
TEST_F(StatisticsTest, ALockHeldByAnotherInstanceDelaysTheCountsAndLosesNone) {
    count(5, 1);
    bool held = false;
    platform::files().whileLocked(dataDir() / "ClerivoStatistics.lock", 1, [&] {
        held = true;
        // Another open of the lock file, as another instance's: its lock does not let this one in.
        std::thread([] { watch::saveStatistics(); }).join();
    });
    EXPECT_TRUE(held);
    // The window asks for attention until a write succeeds.
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[0], "trouble COUNTS NOT SAVED asking");
    EXPECT_EQ(recorder.events[1], "out Statistics cannot be saved: cannot lock " +
                                      (dataDir() / "ClerivoStatistics.lock").string() +
                                      ": another instance held it for more than 2 s");
    EXPECT_FALSE(std::filesystem::exists(file()));
    count(1, 0);
    watch::saveStatistics();
    EXPECT_EQ(readFile(file()), text(6, 1));
}

TEST_F(StatisticsTest, ARestartWritesTheCountsBeforeTheNewInstanceStartsAndItGoesOnFromThem) {
    count(2990, 3);
    std::string seenByTheNewInstance;
    processes.onStartSelf = [&] { seenByTheNewInstance = readFile(file()); };
    app::SelfRestart("Clerivo").restart_script();
    EXPECT_EQ(seenByTheNewInstance, text(2990, 3));
    // The new instance.
    count(100, 100);
    watch::loadStatistics();
    EXPECT_EQ(today(), Counts(2990, 3));
    count(10, 1);
    EXPECT_EQ(today(), Counts(3000, 4));
}

TEST_F(StatisticsTest, BetweenRestartsTheFileIsWrittenAtMostOnceAMinuteAndOnlyWhenTheCountsChanged) {
    count(10, 1);
    clock.pass(59);
    watch::keepStatistics();
    EXPECT_FALSE(std::filesystem::exists(file()));
    clock.pass(1);
    watch::keepStatistics();
    EXPECT_EQ(readFile(file()), text(10, 1));
    count(5, 0);
    clock.pass(30);
    watch::keepStatistics();
    EXPECT_EQ(readFile(file()), text(10, 1));
    clock.pass(30);
    watch::keepStatistics();
    EXPECT_EQ(readFile(file()), text(15, 1));
    std::filesystem::remove(file());
    clock.pass(120);
    watch::keepStatistics();  // nothing new to write
    EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
