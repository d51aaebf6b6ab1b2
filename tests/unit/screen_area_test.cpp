// Which screen points hold a pixel, for monitor layouts where the primary is not the leftmost
// or topmost monitor (on Windows the screen spans the rectangle around all of them).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/screen.h"

namespace {

using platform::ScreenArea;

// The rectangle around every monitor, as SM_XVIRTUALSCREEN and its friends give it; each
// monitor in screen points, the primary at (0, 0).
ScreenArea around(const std::vector<ScreenArea>& monitors) {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const auto& m : monitors) {
        left = std::min(left, m.left);
        top = std::min(top, m.top);
        right = std::max(right, m.left + m.width);
        bottom = std::max(bottom, m.top + m.height);
    }
    return ScreenArea{left, top, right - left, bottom - top};
}

TEST(ScreenArea, HoldsEachMonitorsCornersWhereverThePrimaryIsAndNothingBeyond) {
    struct Case {
        const char* layout;
        std::vector<ScreenArea> monitors;  // the primary first
    };
    const Case cases[] = {
        {"primary alone", {{0, 0, 8, 6}}},
        {"primary on the right", {{0, 0, 8, 6}, {-8, 0, 8, 6}}},
        {"primary on the left", {{0, 0, 8, 6}, {8, 0, 8, 6}}},
        {"taller one on the left, reaching above the primary", {{0, 0, 8, 6}, {-5, -3, 5, 10}}},
        {"one above the primary", {{0, 0, 8, 6}, {2, -6, 8, 6}}},
        {"primary between two", {{0, 0, 8, 6}, {-8, 1, 8, 6}, {8, -2, 4, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const ScreenArea screen = around(c.monitors);
        for (const auto& m : c.monitors) {
            EXPECT_NO_THROW(platform::requireOnScreen(m.left, m.top, screen));
            EXPECT_NO_THROW(platform::requireOnScreen(m.left + m.width - 1, m.top + m.height - 1, screen));
        }
        EXPECT_THROW(platform::requireOnScreen(screen.left - 1, 0, screen), std::out_of_range);
        EXPECT_THROW(platform::requireOnScreen(0, screen.top - 1, screen), std::out_of_range);
        EXPECT_THROW(platform::requireOnScreen(screen.left + screen.width, 0, screen), std::out_of_range);
        EXPECT_THROW(platform::requireOnScreen(0, screen.top + screen.height, screen), std::out_of_range);
    }
    // Far beyond, where the distance from the origin does not fit an int.
    EXPECT_FALSE((ScreenArea{-1920, 0, 3840, 1080}.holds(INT_MAX, 0)));
    EXPECT_FALSE((ScreenArea{-1920, 0, 3840, 1080}.holds(INT_MIN, 0)));
}

TEST(ScreenArea, APointOutsideIsNamedWithTheScreensSizeAndItsTopLeftWhenNotTheOrigin) {
    struct Case {
        ScreenArea screen;
        int x, y;
        const char* message;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, 1920, 5, "point (1920, 5) is outside the 1920x1080 screen"},
        {{0, 0, 1920, 1080}, -1, 5, "point (-1, 5) is outside the 1920x1080 screen"},
        {{-1920, 0, 3840, 1080}, 3, 1080, "point (3, 1080) is outside the 3840x1080 screen from (-1920, 0)"},
    };
    for (const auto& c : cases) {
        try {
            platform::requireOnScreen(c.x, c.y, c.screen);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
