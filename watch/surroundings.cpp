#include "watch/surroundings.h"

#include <cmath>
#include <cstdlib>

namespace watch {
namespace {

// Colours drawn again at another size, or by another frame of a video, differ by a few steps.
constexpr int kColourTolerance = 24;
// Samples that may show another colour where the surroundings are found: an eighth of them.
constexpr int kMissesAllowed = kGrid * kGrid / 8;
// At most this share of the samples, in percent, may be of one colour for the surroundings
// to be told apart from a plain area.
constexpr int kMostOfOneColour = 85;

bool near(const platform::Rgb& a, const platform::Rgb& b) {
    return std::abs(a.r - b.r) <= kColourTolerance && std::abs(a.g - b.g) <= kColourTolerance &&
           std::abs(a.b - b.b) <= kColourTolerance;
}

struct Sample {
    int dx;
    int dy;
    platform::Rgb colour;
};

// The grid's samples at a size of the page, the ones unlike the point's colour first: on a
// plain area of the point's colour those tell at once that it is not there.
std::vector<Sample> samplesAt(const Surroundings& surroundings, int percent) {
    std::vector<Sample> unlike;
    std::vector<Sample> like;
    const platform::Rgb& centre = surroundings.colours[kGrid * kGridReach + kGridReach];
    for (int row = 0; row < kGrid; ++row) {
        for (int column = 0; column < kGrid; ++column) {
            const auto scaled = [percent](int grid) {
                return static_cast<int>(std::lround((grid - kGridReach) * kSpacing * percent / 100.0));
            };
            const Sample sample{scaled(column), scaled(row), surroundings.colours[row * kGrid + column]};
            (near(sample.colour, centre) ? like : unlike).push_back(sample);
        }
    }
    unlike.insert(unlike.end(), like.begin(), like.end());
    return unlike;
}

// Of the first samples (those unlike the point's colour), no more than these may miss: on
// most points of a screen that does not show the surroundings there, the first few tell.
constexpr int kFirstSamples = 8;
constexpr int kFirstMissesAllowed = 3;

// The samples that show another colour at (x, y), counted until more than `enough`, or more
// than the first samples allow.
int misses(const std::vector<Sample>& samples, const platform::Capture& shot, int x, int y, int enough) {
    int missed = 0;
    int looked = 0;
    for (const Sample& sample : samples) {
        if (near(shot.at(x + sample.dx, y + sample.dy), sample.colour)) {
            ++looked;
            continue;
        }
        ++missed;
        if (missed > enough) break;
        if (++looked <= kFirstSamples && missed > kFirstMissesAllowed) return kGrid * kGrid;
    }
    return missed;
}

}  // namespace

std::optional<Surroundings> surroundingsAt(const platform::Capture& shot, int x, int y) {
    const platform::ScreenArea grid{x - kSurroundingsReach, y - kSurroundingsReach, 2 * kSurroundingsReach + 1,
                                    2 * kSurroundingsReach + 1};
    const platform::ScreenArea held = platform::overlap(grid, shot.area);
    if (held.width != grid.width || held.height != grid.height) return std::nullopt;
    Surroundings surroundings;
    for (int row = -kGridReach; row <= kGridReach; ++row) {
        for (int column = -kGridReach; column <= kGridReach; ++column) {
            surroundings.colours.push_back(shot.at(x + column * kSpacing, y + row * kSpacing));
        }
    }
    return surroundings;
}

bool distinctive(const Surroundings& surroundings) {
    if (surroundings.colours.size() != static_cast<std::size_t>(kGrid * kGrid)) return false;
    for (const platform::Rgb& colour : surroundings.colours) {
        int alike = 0;
        for (const platform::Rgb& other : surroundings.colours) alike += near(colour, other) ? 1 : 0;
        if (alike * 100 > kMostOfOneColour * kGrid * kGrid) return false;
    }
    return true;
}

std::optional<Found> findSurroundings(const Surroundings& surroundings, const platform::Capture& shot, int x, int y) {
    if (!distinctive(surroundings)) return std::nullopt;
    const platform::Rgb& centre = surroundings.colours[kGrid * kGridReach + kGridReach];
    std::optional<Found> best;
    int bestMisses = kMissesAllowed + 1;
    long long bestDistance = 0;
    for (const int percent : kSearchPercents) {
        const std::vector<Sample> samples = samplesAt(surroundings, percent);
        // Every sample of a candidate must lie in the capture.
        const int reach = (kSurroundingsReach * percent + 99) / 100;
        const platform::ScreenArea candidates = platform::overlap(
            {x - kSearchReach, y - kSearchReach, 2 * kSearchReach + 1, 2 * kSearchReach + 1},
            {shot.area.left + reach, shot.area.top + reach, shot.area.width - 2 * reach, shot.area.height - 2 * reach});
        for (int cy = candidates.top; cy < candidates.top + candidates.height; ++cy) {
            for (int cx = candidates.left; cx < candidates.left + candidates.width; ++cx) {
                if (!near(shot.at(cx, cy), centre)) continue;
                if (percent == 100 && cx == x && cy == y) continue;
                const int missed = misses(samples, shot, cx, cy, bestMisses);
                if (missed > kMissesAllowed || missed > bestMisses) continue;
                const long long distance =
                    static_cast<long long>(cx - x) * (cx - x) + static_cast<long long>(cy - y) * (cy - y);
                if (missed == bestMisses && best && distance >= bestDistance) continue;
                best = Found{cx, cy, percent};
                bestMisses = missed;
                bestDistance = distance;
            }
        }
    }
    return best;
}

}  // namespace watch
