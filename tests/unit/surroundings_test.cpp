#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>

#include "calibration/color_text.h"
#include "fakes.h"
#include "watch/attention.h"
#include "watch/stale_setup.h"
#include "watch/surroundings.h"

namespace platform {
void PrintTo(const Rgb& colour, std::ostream* out) {
    *out << "(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}
}  // namespace platform

namespace {

using fakes::Lines;
using platform::Rgb;
using Page = std::function<Rgb(double x, double y)>;  // the colour at a point of the page

constexpr Rgb kBackground{240, 240, 240};
constexpr Rgb kLogo{30, 144, 255};
constexpr Rgb kText{40, 40, 40};

// A dialer's page: a logo at (100, 50) whose white marks lie at no regular spacing, and lines
// of "text" (dark blocks) below it.
Rgb dialerPage(double x, double y) {
    if (x >= 100 && x < 180 && y >= 50 && y < 90) {
        const unsigned block = static_cast<unsigned>(x - 100) / 6 * 31 + static_cast<unsigned>(y - 50) / 6 * 17;
        return (block * 2654435761u >> 28) % 3 == 0 ? Rgb{255, 255, 255} : kLogo;
    }
    if (y >= 120 && y < 400 && static_cast<int>(y) % 20 < 9 && x >= 100 && x < 700) {
        const int word = static_cast<int>(x - 100) / 37;
        if (static_cast<int>(x - 100) % 37 < 28 && (word * 7 + static_cast<int>(y) / 20) % 5 != 0) return kText;
    }
    return kBackground;
}

// A plain square of the logo's colour on the background, nothing else near it.
Rgb squarePage(double x, double y) {
    return x >= 300 && x < 340 && y >= 200 && y < 240 ? kLogo : kBackground;
}

// The screen with the page drawn at `percent` of its size, its origin at (left, top), as a
// browser draws a zoomed page: each screen pixel shows the page's point under it.
platform::Capture screenShowing(const Page& page, int percent, int left, int top, int width = 1200, int height = 800) {
    platform::Capture shot{{0, 0, width, height}, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            shot.pixels.push_back(page((x - left) * 100.0 / percent, (y - top) * 100.0 / percent));
        }
    }
    return shot;
}

TEST(Surroundings, AreFoundWhereThePageNowShowsThemAtItsNewPlaceOrSize) {
    struct Case {
        const char* what;
        int percent, left, top;
    };
    const Case cases[] = {
        {"the window moved right and down", 100, 120, 35},
        {"the window moved left and up", 100, -60, -25},
        {"zoomed to 125 %", 125, 0, 0},
        {"zoomed to 150 % and moved", 150, 30, 10},
        {"zoomed to 200 %", 200, 0, 0},
        {"zoomed out to 80 %", 80, 0, 0},
        {"zoomed out to 67 %", 67, 0, 0},
    };
    const int x = 140;  // on the logo
    const int y = 70;
    const auto before = watch::surroundingsAt(screenShowing(dialerPage, 100, 0, 0), x, y);
    ASSERT_TRUE(before);
    ASSERT_TRUE(watch::distinctive(*before));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = watch::findSurroundings(*before, screenShowing(dialerPage, c.percent, c.left, c.top), x, y);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->percent, c.percent);
        EXPECT_NEAR(found->x, c.left + x * c.percent / 100.0, 2);
        EXPECT_NEAR(found->y, c.top + y * c.percent / 100.0, 2);
    }
}

TEST(Surroundings, AreNotFoundWhereThePageIsNotShownOrBeyondTheSearchsReach) {
    const int x = 140;
    const int y = 70;
    const auto before = watch::surroundingsAt(screenShowing(dialerPage, 100, 0, 0), x, y);
    ASSERT_TRUE(before);
    std::mt19937 random(5);
    const std::pair<const char*, platform::Capture> screens[] = {
        {"a plain screen (the dialer closed)", screenShowing([](double, double) { return kBackground; }, 100, 0, 0)},
        {"another window over it", screenShowing([](double x, double y) {
             return (static_cast<int>(x) / 9 + static_cast<int>(y) / 7) % 3 == 0 ? Rgb{200, 30, 30} : Rgb{20, 20, 20};
         }, 100, 0, 0)},
        {"noise", [&] {
             platform::Capture shot{{0, 0, 1200, 800}, {}};
             for (int i = 0; i < 1200 * 800; ++i) {
                 shot.pixels.push_back(Rgb{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                           static_cast<std::uint8_t>(random())});
             }
             return shot;
         }()},
        {"moved farther than the search reaches", screenShowing(dialerPage, 100, watch::kSearchReach + 40, 0, 1600)},
    };
    for (const auto& [what, screen] : screens) {
        SCOPED_TRACE(what);
        EXPECT_EQ(watch::findSurroundings(*before, screen, x, y), std::nullopt);
    }
}

TEST(Surroundings, APlainSpotIsNotDistinctiveAndIsNeverLookedFor) {
    const auto plain = watch::surroundingsAt(screenShowing(dialerPage, 100, 0, 0), 900, 600);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(watch::distinctive(*plain));
    EXPECT_EQ(watch::findSurroundings(*plain, screenShowing(dialerPage, 100, 50, 0), 900, 600), std::nullopt);
    // Near the edge of a capture the grid does not fit.
    EXPECT_EQ(watch::surroundingsAt(screenShowing(dialerPage, 100, 0, 0), 5, 70), std::nullopt);
}

// A marker on a plain square is found where the square went, give or take the grid's spacing:
// the square shows the same samples from several points.
TEST(Surroundings, AFlatMarkerIsFoundNearWhereItWentThoughItsOffsetIsOnlyApproximate) {
    const int x = 321;
    const int y = 221;
    const auto before = watch::surroundingsAt(screenShowing(squarePage, 100, 0, 0), x, y);
    ASSERT_TRUE(before);
    ASSERT_TRUE(watch::distinctive(*before));
    const auto found = watch::findSurroundings(*before, screenShowing(squarePage, 100, 57, -23), x, y);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->percent, 100);
    EXPECT_LE(std::abs(found->x - (x + 57)), watch::kSpacing);
    EXPECT_LE(std::abs(found->y - (y - 23)), watch::kSpacing);
}

// A screen that shows a page, at a size and place a test changes.
class PageScreen : public platform::Screen {
public:
    Page page = dialerPage;
    int percent = 100;
    int left = 0;
    int top = 0;
    int captures = 0;
    platform::Rgb readPixel(int x, int y) override { return page((x - left) * 100.0 / percent, (y - top) * 100.0 / percent); }
    platform::Rgb nextPixel(int x, int y) override { return readPixel(x, y); }
    bool shows(int x, int y) override { return x >= 0 && y >= 0 && x < 1600 && y < 1000; }
    bool showsTheUsersDesktop() override { return true; }
    platform::Capture capture(const platform::ScreenArea& wanted) override {
        ++captures;
        platform::Capture shot{platform::overlap(wanted, {0, 0, 1600, 1000}), {}};
        for (int y = shot.area.top; y < shot.area.top + shot.area.height; ++y) {
            for (int x = shot.area.left; x < shot.area.left + shot.area.width; ++x) shot.pixels.push_back(readPixel(x, y));
        }
        return shot;
    }
};

class StaleSetupTest : public fakes::FakeServicesTest {
protected:
    StaleSetupTest() {
        platform::Services services = platform::installed();
        services.screen = &page;
        platform::install(services);
    }
    // One look of the watch at the marker, as it finds it; then `seconds` pass.
    void look(double seconds = 1) {
        watch::pointLookedAt(watch::StoredPoint::Marker, page.readPixel(kX, kY) == dialerPage(kX, kY), kX, kY,
                             calibration::colorText(dialerPage(kX, kY)));
        clock.pass(seconds);
    }
    void lookFor(double seconds) {
        for (double t = 0; t < seconds; t += 1) look();
    }
    Lines said() const {
        Lines lines;
        for (const auto& e : recorder.events) {
            if (e.rfind("out ", 0) == 0 || e.rfind("log", 0) == 0 || e.rfind("trouble", 0) == 0) lines.push_back(e);
        }
        return lines;
    }
    static constexpr int kX = 140;
    static constexpr int kY = 70;
    PageScreen page;
};

const std::string kMoved =
    "The dialer marker no longer shows its colour at (140, 70), but what surrounds it shows at (260, 105): the "
    "browser window or the page seems to have moved. Put it back, or press Reset Coordinates and point again";

TEST_F(StaleSetupTest, AMovedPageIsSaidOnceAfterAWhileAndAsksForAttentionUntilThePointMatchesAgain) {
    look();  // the first match learns the surroundings
    page.left = 120;
    page.top = 35;
    lookFor(19);
    EXPECT_EQ(said(), Lines{}) << "before the point has been unmatched for a while";
    lookFor(2);
    EXPECT_EQ(said(), (Lines{"log[warning] " + kMoved, "out " + kMoved, "trouble SETUP OUT OF DATE asking"}));
    recorder.events.clear();
    const int captures = page.captures;
    lookFor(300);
    EXPECT_EQ(said(), Lines{}) << "said once";
    EXPECT_EQ(page.captures, captures) << "no search while it is said and not resolved";

    page.left = page.top = 0;  // put back
    look();
    EXPECT_EQ(said(), Lines{"trouble none quiet"});
    recorder.events.clear();
    page.percent = 150;
    lookFor(25);
    const std::string zoomed =
        "The dialer marker no longer shows its colour at (140, 70), but what surrounds it shows at (210, 105) at 150 % "
        "of its size: the page seems to be zoomed. Put the zoom back (Ctrl and 0), or press Reset Coordinates and "
        "point again";
    EXPECT_EQ(said(), (Lines{"log[warning] " + zoomed, "out " + zoomed, "trouble SETUP OUT OF DATE asking"}));
}

// A break, a closed or minimised dialer, another window over it: the surroundings show
// nowhere, and however long that lasts nothing is said; the search runs at most once a minute.
TEST_F(StaleSetupTest, TimeAloneSaysNothingAndTheSearchRunsAtMostOnceAMinute) {
    look();
    const Page others[] = {[](double, double) { return kBackground; },
                           [](double x, double y) {
                               return (static_cast<int>(x) / 9 + static_cast<int>(y) / 7) % 3 == 0 ? Rgb{200, 30, 30}
                                                                                                 : Rgb{20, 20, 20};
                           }};
    for (const Page& other : others) {
        page.page = other;
        const int captures = page.captures;
        lookFor(600);
        EXPECT_EQ(said(), Lines{});
        EXPECT_LE(page.captures - captures, 10);
        EXPECT_GE(page.captures - captures, 9);
        page.page = dialerPage;
        look();
    }
}

// The nesting limit restarts the watch about every 50 s while the marker does not match (every
// few seconds in a test build): the restart hands on how long each point has gone unmatched and
// when it was last searched for, so that the wait and the once-a-minute bound span instances.
TEST_F(StaleSetupTest, ARestartGoesOnCountingHowLongThePointWentUnmatchedAndWhenItWasSearchedFor) {
    look();
    page.page = [](double, double) { return kBackground; };  // covered: nothing to find
    const auto restart = [this] {
        const watch::StaleClocks handedOn = watch::staleClocksToHandOn();
        watch::forgetSurroundings();  // the next instance
        watch::takeHandedOnStaleClocks(handedOn);
        return handedOn;
    };
    lookFor(15);
    EXPECT_EQ(restart(), (watch::StaleClocks{{15, -1}, {-1, -1}}));
    const int captures = page.captures;
    lookFor(6);
    EXPECT_EQ(page.captures, captures + 1) << "searched 20 s after the point stopped matching";
    lookFor(10);
    EXPECT_EQ(restart(), (watch::StaleClocks{{31, -1}, {11, -1}}));
    lookFor(40);
    EXPECT_EQ(page.captures, captures + 1) << "not again within the minute";
    lookFor(15);
    EXPECT_EQ(page.captures, captures + 2);

    page.page = dialerPage;  // matched again: nothing to hand on
    look();
    EXPECT_EQ(restart().unmatchedFor[0], -1);
    EXPECT_EQ(said(), Lines{}) << "a covered dialer asks for nothing";
}

// The surroundings go to a file of their own; a new instance (a restart) finds a moved page
// from them without a match first, and those of another setup are not used.
TEST_F(StaleSetupTest, TheSurroundingsAreKeptForTheNextInstanceAndOnlyForThePointTheyBelongTo) {
    writeFinishedFile("targetX3=140\r\n");
    const std::string coordinates = readFile(dataDir() / "ClerivoCoordinates.tmp");
    look();
    const std::string kept = readFile(watch::surroundings_path());
    EXPECT_EQ(kept.rfind("marker=140,70,(30, 144, 255)\r\nmarkerSurroundings=", 0), 0u) << kept;
    EXPECT_EQ(readFile(dataDir() / "ClerivoCoordinates.tmp"), coordinates);

    watch::forgetSurroundings();  // the next instance
    page.left = 120;
    page.top = 35;
    lookFor(21);
    EXPECT_EQ(said().size(), 3u);

    watch::forgetSurroundings();
    watch::takeHandedOnTroubles({});
    recorder.events.clear();
    const std::string away = calibration::colorText(dialerPage(kX, kY));
    for (int i = 0; i < 30; ++i, clock.pass(1)) watch::pointDoesNotShow(watch::StoredPoint::Marker, 141, 70, away);
    EXPECT_EQ(said(), Lines{}) << "a point set up again at (141, 70) has no surroundings yet";

    // A new setup forgets them and removes their file; the first match learns them again.
    watch::setupBegins();
    EXPECT_FALSE(std::filesystem::exists(watch::surroundings_path()));
    page.left = page.top = 0;
    look();
    EXPECT_EQ(readFile(watch::surroundings_path()), kept);
}

}  // namespace
