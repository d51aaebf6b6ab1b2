// Damaged finished coordinates files: the process stays up, the user is told what is wrong,
// and "Reset Coordinates" still starts over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/monitor.h"
#include "calibration/setup.h"
#include "calibration/store.h"
#include "fakes.h"
#include "storage/storage.h"

namespace {

using fakes::Lines;
using namespace std::string_literals;

const std::vector<std::pair<std::string, std::string>> kEntries{
    {"targetX3", "5"},      {"targetY3", "5"},         {"collectColor5", "(1, 2, 3)"}, {"collectColor6", "(1, 2, 3)"},
    {"targetX4", "9"},      {"targetY4", "9"},         {"collectColor7", "(1, 2, 3)"}, {"collectColor8", "(1, 2, 3)"}};

// The finished file of a setup, with one value replaced or (given no value) its line left out.
std::string finishedFile(const std::string& key = "", const std::optional<std::string>& value = std::nullopt) {
    std::string text;
    for (const auto& [k, v] : kEntries) {
        if (k != key) {
            text += k + "=" + v + "\r\n";
        } else if (value) {
            text += k + "=" + *value + "\r\n";
        }
    }
    return text;
}

std::string utf16WithByteOrderMark(const std::string& ascii) {
    std::string text = "\xFF\xFE";
    for (char c : ascii) text += {c, '\0'};
    return text;
}

std::string stopped(const std::string& reason) {
    return "log[error] Monitoring stopped: " + reason + ". Press \"Reset Coordinates\" to set up again.";
}

std::string neverMatches(const std::string& key, const std::string& shown) {
    return "log[error] The stored colour " + key + " " + shown +
           " can never match a pixel: a colour is stored as \"(red, green, blue)\", each from 0 to 255. Press "
           "\"Reset Coordinates\" to set up again.";
}

class DamagedFileTest : public fakes::FakeServicesTest {
protected:
    // Runs the monitor thread on what lies in the finished file's place, then presses
    // "Reset Coordinates"; gives what the monitor thread did.
    Lines monitorThenReset() {
        recorder.events.clear();
        for (auto* value : {&calibration::targetX3, &calibration::targetY3, &calibration::collectColor6,
                            &calibration::targetX4, &calibration::targetY4, &calibration::collectColor8}) {
            value->reset();
        }
        // The watch, where it starts, ends at its third read.
        screen.nextPixelError.clear();
        screen.nextPixels = 0;
        screen.beforeNextPixel = [](fakes::FakeScreen& s, int n) {
            if (n >= 3) s.nextPixelError = "read failed";
        };
        app::monitorThreadBody();
        Lines monitor = recorder.events;
        recorder.events.clear();
        calibration::write_slogan();
        EXPECT_EQ(recorder.only("restart"), Lines{"restart"});
        EXPECT_FALSE(std::filesystem::exists(dataDir() / "ClerivoCoordinates.tmp"));
        return monitor;
    }

    // Whether every console line is short, printable ASCII.
    static bool readable(const Lines& events) {
        return std::all_of(events.begin(), events.end(), [](const std::string& event) {
            return event.rfind("log", 0) != 0 || (event.size() < 400 && std::all_of(event.begin(), event.end(), [](char c) {
                                                       return c >= 0x20 && c < 0x7f;
                                                   }));
        });
    }
};

TEST_F(DamagedFileTest, WhereWatchingCannotWorkItStopsAndSaysWhy) {
    std::vector<std::pair<std::string, std::string>> cases{
        {"\x8f\x00=\xff\r\n\x01\x02==\n"s,
         "line 2 of ClerivoCoordinates.tmp is not one key=value entry: \"\\x01\\x02==\""},
        {finishedFile("targetX3", "1\0" "2"s), "targetX3 is not a whole number: \"1\\x002\""},
        {std::string(12000, 'x'), "line 1 of ClerivoCoordinates.tmp is not one key=value entry: \"" +
                                      std::string(40, 'x') + "\"... (12000 bytes in all)"},
        {finishedFile("targetY4", std::string(12000, '7')),
         "targetY4 is out of range: \"" + std::string(40, '7') + "\"... (12000 bytes in all)"},
        {utf16WithByteOrderMark(finishedFile()),
         "ClerivoCoordinates.tmp is Unicode text (it begins with a byte-order mark), not the plain ASCII text that "
         "the setup writes"},
        {"\xEF\xBB\xBF" + finishedFile(),
         "ClerivoCoordinates.tmp is Unicode text (it begins with a byte-order mark), not the plain ASCII text that "
         "the setup writes"},
        {finishedFile("targetX4", "right"), "targetX4 is not a whole number: \"right\""},
    };
    for (const char* key : {"targetX3", "targetY3", "collectColor6", "targetX4", "targetY4", "collectColor8"}) {
        cases.push_back({finishedFile(key), std::string(key) + " is not set"});
    }
    for (const auto& [content, reason] : cases) {
        SCOPED_TRACE(reason);
        writeFinishedFile(content);
        const Lines events = monitorThenReset();
        EXPECT_EQ(events.back(), stopped(reason));
        EXPECT_EQ(recorder.only("out checking"), Lines{}) << "the watch did not start";
        EXPECT_EQ(screen.nextPixels, 0);
        EXPECT_TRUE(readable(events));
    }
}

// What is in the file's place is named with its path: a directory, or a file far larger than
// the setup ever writes, which is not read at all.
TEST_F(DamagedFileTest, WhatIsNoCoordinatesFileIsNamed) {
    const std::string cannotRead = "cannot read " + (dataDir() / "ClerivoCoordinates.tmp").string() + ": ";
    std::filesystem::create_directories(dataDir() / "ClerivoCoordinates.tmp" / "inside");
    EXPECT_EQ(monitorThenReset().back(), stopped(cannotRead + "it is a directory"));
    writeFinishedFile(finishedFile() + std::string(5 << 20, '\n'));
    EXPECT_EQ(monitorThenReset().back(),
              stopped(cannotRead + "it holds 5243028 bytes, more than the 16384 that such a file can hold"));
}

TEST_F(DamagedFileTest, RandomBytesNeverBringItDown) {
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        std::string bytes(random() % 4096, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        writeFinishedFile(bytes);
        const Lines events = monitorThenReset();
        EXPECT_EQ(events.back().rfind("log[error] Monitoring stopped: ", 0), 0u) << events.back();
        EXPECT_TRUE(readable(events));
    }
}

TEST_F(DamagedFileTest, AColourThatCanNeverMatchIsToldOnceAndTheWatchRuns) {
    const std::pair<std::string, std::string> colours[] = {
        {"(256, 0, 0)", "\"(256, 0, 0)\""},  {"(-1, 0, 0)", "\"(-1, 0, 0)\""},  {"(a, b, c)", "\"(a, b, c)\""},
        {"(1, 2)", "\"(1, 2)\""},            {"1, 2, 3", "\"1, 2, 3\""},        {"(1,2,3)", "\"(1,2,3)\""},
        {"(01, 2, 3)", "\"(01, 2, 3)\""},    {"(1, 2\0, 3)"s, "\"(1, 2\\x00, 3)\""},
        {std::string(12000, '('), "\"" + std::string(40, '(') + "\"... (12000 bytes in all)"},
    };
    for (const char* key : {"collectColor6", "collectColor8"}) {
        for (const auto& [colour, shown] : colours) {
            SCOPED_TRACE(std::string(key) + " " + shown);
            writeFinishedFile(finishedFile(key, colour));
            const Lines events = monitorThenReset();
            EXPECT_EQ(std::count(events.begin(), events.end(), neverMatches(key, shown)), 1);
            EXPECT_EQ(std::count(events.begin(), events.end(), "log[warning] Dialer Not Visible"), 2);
            EXPECT_EQ(events.back(), stopped("read failed"));
            EXPECT_TRUE(readable(events));
        }
    }
}

// A write cut short by a kill leaves its file under the writer's id; the next start removes
// the ones whose writer is gone or that are older than a day, and nothing else.
TEST_F(DamagedFileTest, AtStartWhatAKilledWriterLeftIsRemoved) {
    namespace fs = std::filesystem;
    const std::string own = std::to_string(processes.thisProcess().pid);
    processes.alsoRunning = {4242};
    fs::create_directories(dataDir());
    const auto write = [&](const std::string& name, bool old = false) {
        std::ofstream(dataDir() / name) << "part";
        if (old) fs::last_write_time(dataDir() / name, fs::file_time_type::clock::now() - std::chrono::hours(25));
    };
    const std::pair<std::string, bool> cases[] = {  // name, kept
        {"ClerivoStatistics.tmp.777.partial", false},  // its writer is gone
        {"ClerivoIcon.ico.778.partial", false},
        {"ClerivoStatistics.tmp." + own + ".partial", true},  // this process's own
        {"ClerivoStatistics.tmp.4242.partial", true},         // another running instance's
        {"ClerivoIcon.ico.4242.partial", false},              // ...but two days old
        {"notes.partial", true},                               // no writer's id: not the program's
        {"ClerivoStatistics.tmp", true},
        {"ClerivoCoordinates.tmp.x.partial", true},
    };
    for (const auto& [name, kept] : cases) write(name, name == "ClerivoIcon.ico.4242.partial");
    fs::create_directories(dataDir() / "folder.779.partial");
    storage::removeAbandonedPartials();
    for (const auto& [name, kept] : cases) EXPECT_EQ(fs::exists(dataDir() / name), kept) << name;
    EXPECT_TRUE(fs::is_directory(dataDir() / "folder.779.partial"));
}

}  // namespace
