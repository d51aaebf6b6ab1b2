// Prints what one search for a stale setup costs, as the watch makes it at most once a minute
// while a point does not match: the capture of the screen around the point (on the X server
// named by DISPLAY, one XGetImage through the X11 adapter) and the search in it, for a page
// whose point has a rare colour and for one whose point has the page's most common colour.
//   surroundings_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/x11/connection.h"
#include "platform/x11/screen.h"
#include "watch/surroundings.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Rgb;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A page of text lines on a light background with a logo, drawn at `percent` from (left, top).
Rgb page(double x, double y) {
    if (x >= 100 && x < 180 && y >= 50 && y < 90) {
        const unsigned block = static_cast<unsigned>(x - 100) / 6 * 31 + static_cast<unsigned>(y - 50) / 6 * 17;
        return (block * 2654435761u >> 28) % 3 == 0 ? Rgb{255, 255, 255} : Rgb{30, 144, 255};
    }
    if (y >= 120 && y < 1000 && static_cast<int>(y) % 20 < 9 && x >= 100 && x < 1500 &&
        static_cast<int>(x - 100) % 37 < 28) {
        return Rgb{40, 40, 40};
    }
    return Rgb{240, 240, 240};
}

platform::Capture showing(int percent, const platform::ScreenArea& area) {
    platform::Capture shot{area, {}};
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            shot.pixels.push_back(page(x * 100.0 / percent, y * 100.0 / percent));
        }
    }
    return shot;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    platform::x11::initThreads();
    platform::x11::X11Screen screen;
    const int reach = watch::kSearchReach + 2 * watch::kSurroundingsReach;
    const int x = 700;
    const int y = 500;
    const platform::ScreenArea around{x - reach, y - reach, 2 * reach + 1, 2 * reach + 1};

    std::vector<double> captures;
    std::size_t pixels = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        pixels = screen.capture(around).pixels.size();
        captures.push_back(msSince(start));
    }
    std::printf("capture of the screen around a point (%zu pixels): median %.2f ms\n", pixels, median(captures));

    // The point on the logo (a rare colour), and on the background beside a line of text (the
    // page's most common colour, the search's worst case), both after a zoom to 125 %.
    const struct {
        const char* what;
        int px, py;
    } points[] = {{"on a logo", 140, 70}, {"on the page's background", 300, 310}};
    for (const auto& point : points) {
        const platform::ScreenArea near{point.px - reach, point.py - reach, 2 * reach + 1, 2 * reach + 1};
        const auto learnt = watch::surroundingsAt(showing(100, near), point.px, point.py);
        const platform::Capture zoomed = showing(125, near);
        std::vector<double> searches;
        bool found = false;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            found = learnt && watch::findSurroundings(*learnt, zoomed, point.px, point.py).has_value();
            searches.push_back(msSince(start));
        }
        std::printf("search %s, the page zoomed to 125 %% (%s): median %.2f ms\n", point.what,
                    found ? "found" : "not found", median(searches));
    }
    // Nothing of the page on the screen: the search that runs once a minute during a break.
    const auto learnt = watch::surroundingsAt(showing(100, around), x, y);
    const platform::Capture blank{around, std::vector<Rgb>(static_cast<std::size_t>(around.width) * around.height,
                                                           Rgb{240, 240, 240})};
    std::vector<double> searches;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (learnt) watch::findSurroundings(*learnt, blank, x, y);
        searches.push_back(msSince(start));
    }
    std::printf("search with the page gone (a plain screen): median %.2f ms\n", median(searches));
    return 0;
}
