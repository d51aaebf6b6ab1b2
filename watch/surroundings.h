#pragma once

#include <optional>
#include <vector>

#include "platform/screen.h"

namespace watch {

// What surrounds a stored point: the colours on a grid of kGrid x kGrid samples, kSpacing
// pixels apart, with the point at its centre (81 x 81 pixels of the page): wide enough to take
// in the edges of a plain marker or button.
inline constexpr int kGridReach = 4;  // samples on each side of the point
inline constexpr int kGrid = 2 * kGridReach + 1;
inline constexpr int kSpacing = 10;
inline constexpr int kSurroundingsReach = kGridReach * kSpacing;

struct Surroundings {
    std::vector<platform::Rgb> colours;  // kGrid * kGrid, row by row; the point's is the centre
    friend bool operator==(const Surroundings&, const Surroundings&) = default;
};

// The point's surroundings in a capture; nothing when part of the grid lies beyond it.
std::optional<Surroundings> surroundingsAt(const platform::Capture& shot, int x, int y);

// Whether the surroundings can be told apart from a plain area: a grid whose samples are
// nearly all of one colour would be found on any plain area of that colour.
bool distinctive(const Surroundings& surroundings);

// The sizes the search tries, in percent: the page as it was, and the zoom steps of the
// browsers between 67 % and 200 %, nearest first.
inline constexpr int kSearchPercents[] = {100, 90, 110, 80, 125, 75, 67, 150, 175, 200};
// How far from the stored point the search looks, in pixels each way.
inline constexpr int kSearchReach = 400;

// Where the surroundings show in a capture, and at which size of the page.
struct Found {
    int x = 0;
    int y = 0;
    int percent = 100;
    friend bool operator==(const Found&, const Found&) = default;
};

// Looks for the surroundings of the point (x, y) in the capture, at each size of
// kSearchPercents, other than at the point itself at 100 %: where nearly all the samples show
// their colours (a few may differ, as a page drawn at another size differs at its edges). The
// best match wins, the nearest to the point of equal ones. Nothing for surroundings that are
// not distinctive.
std::optional<Found> findSurroundings(const Surroundings& surroundings, const platform::Capture& shot, int x, int y);

}  // namespace watch
