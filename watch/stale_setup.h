#pragma once

#include <filesystem>
#include <string>

namespace watch {

// A setup goes stale when the page changes under it (zoomed, the browser window moved, a new
// dialer version or theme): the stored points no longer show their colours, and the watch
// would say "Dialer Not Visible" for ever. It finds this from what the screen shows: the
// surroundings of each point (watch/surroundings.h), learnt at its first match after each
// setup and kept in "ClerivoSurroundings.tmp" beside the coordinates file, are looked for
// elsewhere on the screen once a point has not matched for a while. Where they show at
// another place or size, it says once what seems to have changed and what to do, and the
// trouble asks for attention, until the point matches again. Time alone says nothing: a
// break, a closed or minimised dialer or another window over it show the surroundings nowhere.
enum class StoredPoint { Marker, Button };

// "ClerivoSurroundings.tmp" in the data directory.
std::filesystem::path surroundings_path();

// The watch found the point showing its away colour (or its hover colour): the trouble of the
// point is gone, and its surroundings are learnt when none are known for it. Monitor thread.
void pointShows(StoredPoint point, int x, int y, const std::string& awayColour);

// The watch found the point showing neither colour. After kUnmatchedSeconds of that, at most
// once every kSecondsBetweenSearches, the screen around the point is searched. The button is
// looked at only while the marker matches, so only then. Monitor thread.
void pointDoesNotShow(StoredPoint point, int x, int y, const std::string& awayColour);

// pointShows or pointDoesNotShow, as the watch found the point.
void pointLookedAt(StoredPoint point, bool shows, int x, int y, const std::string& awayColour);

inline constexpr double kUnmatchedSeconds = 20;
inline constexpr double kSecondsBetweenSearches = 60;

// How long each point (the marker, then the button) has gone unmatched and since when it was
// last searched for, in whole seconds, -1 for not at all: a restart hands them on, so that the
// nesting limit's restarts neither keep a point from ever counting as unmatched for a while nor
// bring the search round more often than once every kSecondsBetweenSearches.
struct StaleClocks {
    int unmatchedFor[2] = {-1, -1};
    int searchedAgo[2] = {-1, -1};
    friend bool operator==(const StaleClocks&, const StaleClocks&) = default;
};
StaleClocks staleClocksToHandOn();
// Before the monitor thread begins.
void takeHandedOnStaleClocks(const StaleClocks& handedOn);

// A new setup begins: the surroundings of the points before are forgotten and their file
// removed, so that the new points' are learnt at their first match.
void setupBegins();

// Forgets what the process knows (a test's fresh start).
void forgetSurroundings();

}  // namespace watch
