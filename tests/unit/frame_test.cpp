// Screen points to captured pixels, for monitor layouts where the primary is not the
// leftmost or topmost monitor (Windows captures the virtual screen around all of them).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/screen.h"

namespace {

struct Monitor {
    int left, top, width, height;  // in screen points: the primary starts at (0, 0)
};

// A capture of the rectangle around every monitor, as SM_XVIRTUALSCREEN and its friends
// give it, whose every pixel tells its own place in the capture: red the column, green the row.
class VirtualScreenCapture {
public:
    explicit VirtualScreenCapture(const std::vector<Monitor>& monitors) {
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (const auto& m : monitors) {
            left = std::min(left, m.left);
            top = std::min(top, m.top);
            right = std::max(right, m.left + m.width);
            bottom = std::max(bottom, m.top + m.height);
        }
        pixels_.resize(static_cast<std::size_t>((right - left) * (bottom - top)) * 4);
        frame = platform::Frame{right - left, bottom - top, (right - left) * 4, pixels_.data(), left, top};
        for (int row = 0; row < frame.height; ++row) {
            for (int column = 0; column < frame.width; ++column) {
                auto* p = &pixels_[static_cast<std::size_t>(row * frame.stride + column * 4)];
                p[2] = static_cast<std::uint8_t>(column);
                p[1] = static_cast<std::uint8_t>(row);
            }
        }
    }
    platform::Frame frame;

private:
    std::vector<std::uint8_t> pixels_;
};

platform::Rgb at(int column, int row) {
    return {static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), 0};
}

TEST(Frame, FindsEachMonitorsCornersWhereverThePrimaryIs) {
    struct Case {
        const char* layout;
        std::vector<Monitor> monitors;  // the primary first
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
        const VirtualScreenCapture capture(c.monitors);
        const platform::Frame& frame = capture.frame;
        for (const auto& m : c.monitors) {
            const int column = m.left - frame.left;
            const int row = m.top - frame.top;
            EXPECT_EQ(frame.at(m.left, m.top), at(column, row));
            EXPECT_EQ(frame.at(m.left + m.width - 1, m.top + m.height - 1),
                      at(column + m.width - 1, row + m.height - 1));
        }
        // The primary's top-left pixel, where the watch parks the pointer beside (1, 1).
        EXPECT_EQ(frame.at(0, 0), at(-frame.left, -frame.top));
        EXPECT_THROW(frame.at(frame.left - 1, 0), std::out_of_range);
        EXPECT_THROW(frame.at(0, frame.top - 1), std::out_of_range);
        EXPECT_THROW(frame.at(frame.left + frame.width, 0), std::out_of_range);
        EXPECT_THROW(frame.at(0, frame.top + frame.height), std::out_of_range);
    }
}

TEST(Frame, AFrameFromTheOriginKeepsItsMessage) {
    const std::uint8_t pixel[4] = {};
    try {
        platform::Frame{1, 1, 4, pixel}.at(3, 0);
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "point (3, 0) is outside the captured 1x1 image");
    }
    try {
        platform::Frame{1, 1, 4, pixel, -1920, 0}.at(3, 0);
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "point (3, 0) is outside the captured 1x1 image from (-1920, 0)");
    }
}

}  // namespace
