#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>

#include "watch/surroundings.h"

namespace platform {
void PrintTo(const Rgb& colour, std::ostream* out) {
    *out << "(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}
}  // namespace platform

namespace {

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
    return x >= 300 && x < 324 && y >= 200 && y < 224 ? kLogo : kBackground;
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
        {"the window moved left and up", 100, -90, -40},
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
    const int x = 311;
    const int y = 211;
    const auto before = watch::surroundingsAt(screenShowing(squarePage, 100, 0, 0), x, y);
    ASSERT_TRUE(before);
    ASSERT_TRUE(watch::distinctive(*before));
    const auto found = watch::findSurroundings(*before, screenShowing(squarePage, 100, 57, -23), x, y);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->percent, 100);
    EXPECT_LE(std::abs(found->x - (x + 57)), watch::kSpacing);
    EXPECT_LE(std::abs(found->y - (y - 23)), watch::kSpacing);
}

}  // namespace
