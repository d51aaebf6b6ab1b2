#include <gtest/gtest.h>

#include "app/monitor.h"
#include "calibration/color_text.h"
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

// The dismissal, then the pointer's pass over the spot at (x, y) and back.
Lines dismissal(int x, int y) {
    const std::string spot = "move " + std::to_string(x) + "," + std::to_string(y);
    return concat({{"move 1,1", "sleep 0.2"}, fakes::clickEvents(1, 1),
                   {"sleep 0.2", "escape", "sleep 1.42", spot, "sleep 0.2", "move 1,1"}});
}

// What the screen shows at the spot frame after frame once it has settled on a colour: the
// same for half a second of 60 Hz frames.
std::deque<std::optional<platform::Rgb>> settled(platform::Rgb colour) { return {30, colour}; }

// The right-press's read, then frame after frame the hover look on the pointer's pass and the
// away colour.
std::deque<std::optional<platform::Rgb>> reads(std::initializer_list<std::deque<std::optional<platform::Rgb>>> parts) {
    std::deque<std::optional<platform::Rgb>> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class SetupTest : public fakes::FakeServicesTest {};

TEST_F(SetupTest, StepOneTakesOnlyARightPressAndWritesFourLines) {
    listener.scripts.push_back({{5, 5, MouseButton::Left, true}, {5, 5, MouseButton::Middle, true},
                                {5, 5, MouseButton::Other, true}, {5, 5, MouseButton::Right, false},
                                right(-12, 34)});
    screen.readQueue = reads({{kHover}, settled(kHover), settled(kAway)});
    calibration::getButton3();
    EXPECT_EQ(recorder.events,
              concat({{"log[success] Only 2 clicks needed for setup.",
                       "log[success] First, right-click the part of the dialer that doesn't change on or off a call.",
                       "play 715528", "listen", "out listening for step 1",
                       "log[info] Right-click detected at: X=-12, Y=34",
                       "log[info] The Microphone Hover done"},
                      dismissal(-12, 34),
                      {"log[info] The Disposition Away done", "stopped"}}));
    EXPECT_EQ(readFile(dataDir() / "creatingCoords.tmp"),
              "targetX3=-12\r\ntargetY3=34\r\ncollectColor5=(200, 210, 220)\r\ncollectColor6=(30, 144, 255)\r\n");
}

// The away colour is read once the spot has settled: the same in 30 frames in a row, half a
// second at 60 Hz (a page repainting the spot a while after the pointer left it, a fade), at
// most 0.8 s of frames after the pointer's pass (and the 30 frames of the hover look before
// it); a spot that keeps changing, or one repainted
// only after 0.3 s, gives the last frame read then.
TEST_F(SetupTest, TheAwayColourIsTheOneTheSpotSettlesOn) {
    const platform::Rgb kFading{100, 170, 230};
    struct Case {
        const char* what;
        platform::Rgb press;                             // what the right-press read, and the hover look
        std::deque<std::optional<platform::Rgb>> away;  // frame after frame with the pointer gone
        bool neverSettles;
        bool untilTheBound;
        const char* stored;
        int frames;
    };
    const std::deque<std::optional<platform::Rgb>> hoverFor400ms(24, kHover);
    const Case cases[] = {
        {"hover for a few frames, then a fade", kHover, reads({{kHover, kHover, kHover, kFading, kFading}, settled(kAway)}),
         false, false, "(30, 144, 255)", 35},
        {"the hover look for 0.4 s", kHover, reads({hoverFor400ms, settled(kAway)}), false, true, "(30, 144, 255)", 48},
        {"the same on and off hover", kAway, settled(kAway), false, false, "(30, 144, 255)", 30},
        {"never the same twice", kHover, {}, true, true, nullptr, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.events.clear();
        screen.nextPixels = 0;
        listener.scripts.push_back({right(3, 4)});
        screen.readQueue = reads({{c.press}, settled(c.press), c.away});
        screen.beforeNextPixel = [&c](fakes::FakeScreen& s, int n) {
            if (c.neverSettles) s.set(3, 4, {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n), 0});
        };
        calibration::getButton3();
        const std::string frame = std::to_string(screen.nextPixels);
        const std::string stored = c.stored ? c.stored : "(" + frame + ", " + frame + ", 0)";
        EXPECT_EQ(readFile(dataDir() / "creatingCoords.tmp"),
                  "targetX3=3\r\ntargetY3=4\r\ncollectColor5=" + calibration::colorText(c.press) +
                      "\r\ncollectColor6=" + stored + "\r\n");
        // 0.8 s of 60 Hz frames, give or take the last one, when it read until the bound; after
        // the hover look's 30.
        EXPECT_NEAR(screen.nextPixels - 30, c.frames, c.untilTheBound ? 1 : 0);
    }
}

// The hover look is the spot's with the pointer resting on it and nothing over it: read once
// the menu has gone, on the pointer's pass. A browser on a busy PC may draw its menu before the
// right-press's read; a pass whose read fails keeps the press's colour.
TEST_F(SetupTest, TheHoverColourIsTheSpotsLookOnThePointersPass) {
    const platform::Rgb kMenu{255, 255, 255};
    struct Case {
        const char* what;
        platform::Rgb press;
        std::deque<std::optional<platform::Rgb>> pass;
        const char* stored;
        bool readFailed;
    };
    const Case cases[] = {
        {"the press caught the menu", kMenu, settled(kHover), "(200, 210, 220)", false},
        {"the press read the hover look", kHover, settled(kHover), "(200, 210, 220)", false},
        {"the pass's read fails", kMenu, {std::nullopt}, "(255, 255, 255)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.events.clear();
        listener.scripts.push_back({right(3, 4)});
        screen.readQueue = reads({{c.press}, c.pass, settled(kAway)});
        calibration::getButton3();
        Lines logs{"log[info] Right-click detected at: X=3, Y=4", "log[info] The Microphone Hover done",
                   "log[info] The Disposition Away done"};
        if (c.readFailed) logs.insert(logs.begin() + 2, "log[info] Error getting pixel color: XGetImage at (3,4): BadMatch");
        EXPECT_EQ(recorder.only("log[info]"), logs);
        EXPECT_EQ(readFile(dataDir() / "creatingCoords.tmp"), "targetX3=3\r\ntargetY3=4\r\ncollectColor5=" +
                                                                std::string(c.stored) + "\r\ncollectColor6=(30, 144, 255)\r\n");
        EXPECT_TRUE(screen.readQueue.empty());
    }
}

// In step 2 after a missing away colour the working file holds the attempt's hover lines before
// the next: the pass corrects the hover colour of its own attempt.
TEST_F(SetupTest, ThePassCorrectsTheHoverColourOfItsOwnAttempt) {
    const platform::Rgb kMenu{255, 255, 255};
    listener.scripts.push_back({right(1, 2)});
    listener.scripts.push_back({right(30, 40), right(50, 60)});
    screen.readQueue = reads({{kHover}, settled(kHover), settled(kAway), {kMenu}, settled(kHover), {std::nullopt},
                              {kMenu}, settled(kBlack), settled(kAway)});
    calibration::getButton3();
    calibration::getButton4();
    EXPECT_EQ(readFile(dataDir() / "ClerivoCoordinates.tmp"),
              "targetX3=1\r\ntargetY3=2\r\ncollectColor5=(200, 210, 220)\r\ncollectColor6=(30, 144, 255)\r\n"
              "targetX4=30\r\ntargetY4=40\r\ncollectColor7=(200, 210, 220)\r\n"
              "targetX4=50\r\ntargetY4=60\r\ncollectColor7=(0, 0, 0)\r\ncollectColor8=(30, 144, 255)\r\n");
}

TEST_F(SetupTest, AMissingHoverColourWritesNothingAndListensOn) {
    listener.scripts.push_back({right(3, 4), right(5, 6)});
    screen.readQueue = reads({{std::nullopt, kBlack}, settled(kBlack), settled(kBlack)});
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
    screen.readQueue = reads({{kHover}, settled(kHover), {std::nullopt}, {kHover}, settled(kHover), settled(kAway)});
    calibration::getButton3();
    EXPECT_EQ(readFile(dataDir() / "creatingCoords.tmp"),
              "targetX3=7\r\ntargetY3=8\r\ncollectColor5=(200, 210, 220)\r\ncollectColor6=(30, 144, 255)\r\n");
}

TEST_F(SetupTest, AMissingAwayColourInStepTwoGivesElevenLinesThatLoadTheLastClick) {
    listener.scripts.push_back({right(1, 2)});
    listener.scripts.push_back({right(30, 40), right(50, 60)});
    screen.readQueue =
        reads({{kHover}, settled(kHover), settled(kAway), {kHover}, settled(kHover), {std::nullopt}, {kBlack},
               settled(kBlack), settled(kAway)});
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
    screen.readQueue = reads({{kHover}, settled(kHover), settled(kAway), {kHover}, settled(kHover), settled(kAway)});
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
