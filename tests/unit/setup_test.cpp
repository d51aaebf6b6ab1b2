#include <gtest/gtest.h>

#include "app/monitor.h"
#include "calibration/setup.h"
#include "calibration/store.h"
#include "fakes.h"

namespace {

using fakes::Click;
using fakes::Lines;
using fakes::concat;
using platform::MouseButton;

const platform::Rgb kHover{200, 210, 220};
const platform::Rgb kAway{30, 144, 255};
const platform::Rgb kBlack{0, 0, 0};

Click right(int x, int y) { return {x, y, MouseButton::Right, true}; }

const Lines kDismissal = concat({{"move 1,1", "sleep 0.2"}, fakes::clickEvents(1, 1), {"sleep 0.2", "escape", "sleep 1.42"}});

class SetupTest : public fakes::FakeServicesTest {};

TEST_F(SetupTest, StepOneTakesOnlyARightPressAndWritesFourLines) {
    listener.scripts.push_back({{5, 5, MouseButton::Left, true}, {5, 5, MouseButton::Middle, true},
                                {5, 5, MouseButton::Other, true}, {5, 5, MouseButton::Right, false},
                                right(-12, 34)});
    screen.readQueue = {kHover, kAway};
    calibration::getButton3();
    EXPECT_EQ(recorder.events,
              concat({{"log[success] Only 2 clicks needed for setup.",
                       "log[success] First, right-click the part of the dialer that doesn't change on or off a call.",
                       "play 715528", "listen", "out listening for step 1",
                       "log[info] Right-click detected at: X=-12, Y=34",
                       "log[info] The Microphone Hover done"},
                      kDismissal,
                      {"log[info] The Disposition Away done", "stopped"}}));
    EXPECT_EQ(readFile(dataDir() / "creatingCoords.tmp"),
              "targetX3=-12\r\ntargetY3=34\r\ncollectColor5=(200, 210, 220)\r\ncollectColor6=(30, 144, 255)\r\n");
}

TEST_F(SetupTest, AMissingHoverColourWritesNothingAndListensOn) {
    listener.scripts.push_back({right(3, 4), right(5, 6)});
    screen.readQueue = {std::nullopt, kBlack, kBlack};
    calibration::getButton3();
    auto logs = recorder.only("log[info]");
    EXPECT_EQ(Lines(logs.begin(), logs.begin() + 4),
              (Lines{"log[info] Right-click detected at: X=3, Y=4",
                     "log[info] Error getting pixel color: XGetImage at (3,4): BadMatch",
                     "log[info] Could not retrieve color.", "log[info] Right-click detected at: X=5, Y=6"}));
    EXPECT_EQ(readFile(dataDir() / "creatingCoords.tmp"),
              "targetX3=5\r\ntargetY3=6\r\ncollectColor5=(0, 0, 0)\r\ncollectColor6=(0, 0, 0)\r\n");
}

TEST_F(SetupTest, AMissingAwayColourInStepOneIsReplacedByTheNextClick) {
    listener.scripts.push_back({right(3, 4), right(7, 8)});
    screen.readQueue = {kHover, std::nullopt, kHover, kAway};
    calibration::getButton3();
    EXPECT_EQ(readFile(dataDir() / "creatingCoords.tmp"),
              "targetX3=7\r\ntargetY3=8\r\ncollectColor5=(200, 210, 220)\r\ncollectColor6=(30, 144, 255)\r\n");
}

TEST_F(SetupTest, AMissingAwayColourInStepTwoGivesElevenLinesThatLoadTheLastClick) {
    listener.scripts.push_back({right(1, 2)});
    listener.scripts.push_back({right(30, 40), right(50, 60)});
    screen.readQueue = {kHover, kAway, kHover, std::nullopt, kBlack, kAway};
    calibration::getButton3();
    recorder.events.clear();
    calibration::getButton4();

    EXPECT_EQ(Lines(recorder.events.begin(), recorder.events.begin() + 7),
              (Lines{"restore", "on top", "show dispo", "log[success] Last, right-click your Default Disposition Button.",
                     "play 317812", "listen", "out listening for step 2"}));
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "creatingCoords.tmp"));
    EXPECT_EQ(readFile(dataDir() / "ClerivoCoordinates.tmp"),
              "targetX3=1\r\ntargetY3=2\r\ncollectColor5=(200, 210, 220)\r\ncollectColor6=(30, 144, 255)\r\n"
              "targetX4=30\r\ntargetY4=40\r\ncollectColor7=(200, 210, 220)\r\n"
              "targetX4=50\r\ntargetY4=60\r\ncollectColor7=(0, 0, 0)\r\ncollectColor8=(30, 144, 255)\r\n");
    calibration::load_global_variables_from_file(calibration::completed_coords_path());
    EXPECT_EQ(calibration::targetX4, "50");
    EXPECT_EQ(calibration::targetY4, "60");
    EXPECT_EQ(calibration::collectColor8, "(30, 144, 255)");
}

TEST_F(SetupTest, AnErrorInTheHandlerEndsTheStep) {
    listener.scripts.push_back({right(3, 4)});
    screen.readQueue = {kHover};
    input.failure = "XTestFakeMotionEvent(1, 1): BadValue";
    EXPECT_THROW(calibration::getButton3(), std::runtime_error);
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "creatingCoords.tmp"));  // the hover lines stay
    EXPECT_FALSE(calibration::coordsFileExists());
}

TEST_F(SetupTest, TheResetDeletesTheFinishedFileAndRestarts) {
    for (bool withFile : {true, false}) {
        recorder.events.clear();
        calibration::startCoordsFile({{"targetX3", "1"}});
        if (withFile) writeFinishedFile("targetX3=1\r\n");
        calibration::write_slogan();
        EXPECT_EQ(recorder.events,
                  (Lines{"log[success] Clearing old coordinates...", "log[success] Restarting to set new coordinates.",
                         "sleep 2.2", "minimise", "restart"}));
        EXPECT_FALSE(calibration::coordsFileExists());
        EXPECT_TRUE(std::filesystem::exists(dataDir() / "creatingCoords.tmp"));
    }
}

TEST_F(SetupTest, AFullSetupLeadsIntoTheWatch) {
    listener.scripts.push_back({right(10, 12)});
    listener.scripts.push_back({right(40, 30)});
    screen.readQueue = {kHover, kAway, kHover, kAway};
    screen.nextPixelError = "stop here";
    app::monitorThreadBody();
    const auto& e = recorder.events;
    auto at = [&](const std::string& event) { return std::find(e.begin(), e.end(), event) - e.begin(); };
    EXPECT_LT(at("log[warning] Coordinates Not Found:"), at("play 715528"));
    EXPECT_LT(at("play 715528"), at("play 317812"));
    EXPECT_LT(at("play 317812"), at("show default"));
    EXPECT_EQ(Lines(e.begin() + at("show default"), e.begin() + at("show default") + 4),
              (Lines{"show default", "minimise", "out found", "log[success] Coordinates Found."}));
    EXPECT_EQ(calibration::targetX4, "40");
    EXPECT_EQ(calibration::collectColor6, "(30, 144, 255)");
    EXPECT_EQ(recorder.only("log[warning] Restarting viewer").size(), 1u);
}

}  // namespace
